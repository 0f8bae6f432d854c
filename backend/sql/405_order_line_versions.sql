-- A sales order's or purchase order's lines went up row by row through the
-- table endpoints, each touching its order only as it committed, and the
-- sender then read the order's `updated_at` back as the version its copy
-- stood on: a save another user made in that moment became the sender's
-- base, and its next edit went onto a version it never saw. The lines of one
-- push now travel in one call that writes them onto the order's version
-- (the one its header's write answered) and answers the version they leave.
--
-- The call runs as its caller (SECURITY INVOKER): the lines meet the same
-- policies, column guards and triggers as the table writes of before, and
-- the table endpoints stay for builds of before. `p_kind` is 'so' or 'po';
-- `p_patches` are the line patches the table writes sent, each with the
-- cloud line's `id`; `p_posts` the new lines. Locks are taken as a table
-- write takes them: the lines (patched in id order, so two senders over one
-- order meet them alike), then at the touch the orders by id, then at
-- commit the items the reservation count recounts.
CREATE FUNCTION public.write_order_lines(p_kind text, p_order_id bigint, p_patches jsonb DEFAULT '[]'::jsonb,
                                         p_posts jsonb DEFAULT '[]'::jsonb, p_base_updated_at text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY INVOKER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_base pg_catalog.timestamptz;
    v_kind pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_kind, '')));
    v_patches pg_catalog.jsonb := coalesce(p_patches, '[]'::pg_catalog.jsonb);
    v_posts pg_catalog.jsonb := coalesce(p_posts, '[]'::pg_catalog.jsonb);
    v_at pg_catalog.timestamptz;
    v_found boolean;
    v_written pg_catalog.int8 := 0;
    v_n pg_catalog.int8;
    e pg_catalog.jsonb;
BEGIN
    -- The helpers of the definer functions are not the caller's to run:
    -- what they judge is judged here, and whether the caller may write
    -- lines at all is judged by the lines' own policies and guards.
    IF pg_catalog.btrim(coalesce(p_base_updated_at, '')) <> '' THEN
        BEGIN
            v_base := pg_catalog.btrim(p_base_updated_at)::pg_catalog.timestamptz;
        EXCEPTION WHEN others THEN
            RAISE EXCEPTION 'Phiên bản đơn gửi kèm (p_base_updated_at) không hợp lệ.';
        END;
    END IF;
    IF v_kind NOT IN ('so', 'po') THEN
        RAISE EXCEPTION 'Loại đơn (p_kind) không hợp lệ: chỉ nhận so hoặc po.';
    END IF;
    IF pg_catalog.jsonb_typeof(v_patches) <> 'array' OR pg_catalog.jsonb_typeof(v_posts) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách dòng chi tiết đơn gửi lên không hợp lệ.';
    END IF;
    IF pg_catalog.jsonb_array_length(v_patches) + pg_catalog.jsonb_array_length(v_posts) > 1000 THEN
        RAISE EXCEPTION 'Một đơn chỉ gửi được tối đa 1000 dòng chi tiết một lần; lần này có % dòng.',
            pg_catalog.jsonb_array_length(v_patches) + pg_catalog.jsonb_array_length(v_posts);
    END IF;
    IF v_kind = 'so' THEN
        SELECT true INTO v_found FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT true INTO v_found FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    IF NOT coalesce(v_found, false) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn id=% trên Cloud.', p_order_id;
    END IF;

    IF v_kind = 'so' THEN
        FOR e IN SELECT x FROM pg_catalog.jsonb_array_elements(v_patches) AS x
                  ORDER BY (x ->> 'id')::pg_catalog.int8 LOOP
            UPDATE public.sales_order_items i
               SET reserved_qty = CASE WHEN e ? 'reserved_qty' THEN r.reserved_qty ELSE i.reserved_qty END,
                   delivered_qty = CASE WHEN e ? 'delivered_qty' THEN r.delivered_qty ELSE i.delivered_qty END,
                   invoiced_qty = CASE WHEN e ? 'invoiced_qty' THEN r.invoiced_qty ELSE i.invoiced_qty END
              FROM pg_catalog.jsonb_populate_record(NULL::public.sales_order_items, e) AS r
             WHERE i.id = (e ->> 'id')::pg_catalog.int8 AND i.so_id = p_order_id;
            GET DIAGNOSTICS v_n = ROW_COUNT;
            v_written := v_written + v_n;
        END LOOP;
        INSERT INTO public.sales_order_items (
            so_id, sort_order, catalog_item_id, sku, item_name, unit, ordered_qty, reserved_qty, delivered_qty,
            invoiced_qty, unit_price, net_unit_price, estimated_cost_price, vat_percent, line_total)
        SELECT p_order_id, coalesce(r.sort_order, 0), r.catalog_item_id, coalesce(r.sku, ''),
               coalesce(r.item_name, ''), coalesce(r.unit, 'Cái'), coalesce(r.ordered_qty, 0),
               coalesce(r.reserved_qty, 0), coalesce(r.delivered_qty, 0), coalesce(r.invoiced_qty, 0),
               coalesce(r.unit_price, 0), coalesce(r.net_unit_price, 0), coalesce(r.estimated_cost_price, 0),
               coalesce(r.vat_percent, 0), coalesce(r.line_total, 0)
          FROM pg_catalog.jsonb_populate_recordset(NULL::public.sales_order_items, v_posts) AS r;
        GET DIAGNOSTICS v_n = ROW_COUNT;
        v_written := v_written + v_n;
    ELSE
        FOR e IN SELECT x FROM pg_catalog.jsonb_array_elements(v_patches) AS x
                  ORDER BY (x ->> 'id')::pg_catalog.int8 LOOP
            UPDATE public.purchase_order_items i
               SET ordered_qty = CASE WHEN e ? 'ordered_qty' THEN r.ordered_qty ELSE i.ordered_qty END,
                   received_qty = CASE WHEN e ? 'received_qty' THEN r.received_qty ELSE i.received_qty END,
                   rejected_qty = CASE WHEN e ? 'rejected_qty' THEN r.rejected_qty ELSE i.rejected_qty END,
                   unit_cost = CASE WHEN e ? 'unit_cost' THEN r.unit_cost ELSE i.unit_cost END,
                   vat_percent = CASE WHEN e ? 'vat_percent' THEN r.vat_percent ELSE i.vat_percent END,
                   line_total = CASE WHEN e ? 'line_total' THEN r.line_total ELSE i.line_total END
              FROM pg_catalog.jsonb_populate_record(NULL::public.purchase_order_items, e) AS r
             WHERE i.id = (e ->> 'id')::pg_catalog.int8 AND i.po_id = p_order_id;
            GET DIAGNOSTICS v_n = ROW_COUNT;
            v_written := v_written + v_n;
        END LOOP;
        INSERT INTO public.purchase_order_items (
            po_id, sort_order, catalog_item_id, sales_order_item_id, sku, item_name, unit, ordered_qty,
            received_qty, rejected_qty, unit_cost, vat_percent, line_total)
        SELECT p_order_id, coalesce(r.sort_order, 0), r.catalog_item_id, r.sales_order_item_id, coalesce(r.sku, ''),
               coalesce(r.item_name, ''), coalesce(r.unit, 'Cái'), coalesce(r.ordered_qty, 0),
               coalesce(r.received_qty, 0), coalesce(r.rejected_qty, 0), coalesce(r.unit_cost, 0),
               coalesce(r.vat_percent, 0), coalesce(r.line_total, 0)
          FROM pg_catalog.jsonb_populate_recordset(NULL::public.purchase_order_items, v_posts) AS r;
        GET DIAGNOSTICS v_n = ROW_COUNT;
        v_written := v_written + v_n;
    END IF;

    -- The lines lock their order at commit (387); that lock is taken now,
    -- then the version judged, then the touch the lines give it done and
    -- read: between the lock and the answer no other save can land.
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit IMMEDIATE;
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit DEFERRED;
    IF v_kind = 'so' THEN
        SELECT o.updated_at INTO v_at FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT o.updated_at INTO v_at FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    IF v_base IS NOT NULL AND v_at IS DISTINCT FROM v_base THEN
        RAISE EXCEPTION USING
            ERRCODE = 'P0001',
            MESSAGE = 'Đơn đã được người khác lưu trên Cloud trước khi các dòng chi tiết này được gửi lên.',
            DETAIL = p_order_id::pg_catalog.text,
            HINT = 'order_version_moved';
    END IF;
    -- Nothing written leaves the version it found (and locked nothing: a
    -- read after this could meet another user's save).
    IF v_written = 0 THEN
        RETURN pg_catalog.json_build_object('updated_at', public.app_utc_text(v_at));
    END IF;
    SET CONSTRAINTS public.zarem_touch_parent IMMEDIATE;
    SET CONSTRAINTS public.zarem_touch_parent DEFERRED;
    IF v_kind = 'so' THEN
        SELECT o.updated_at INTO v_at FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT o.updated_at INTO v_at FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    RETURN pg_catalog.json_build_object('updated_at', public.app_utc_text(v_at));
END
$$;
REVOKE ALL ON FUNCTION public.write_order_lines(text, bigint, jsonb, jsonb, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.write_order_lines(text, bigint, jsonb, jsonb, text) TO authenticated;
