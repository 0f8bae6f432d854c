-- A write says what it did: the version it left and, for a catalog item's
-- cost, whether the cost it carried was taken.
--
-- The catalog batch answered with a count, so a sender learnt neither the
-- `updated_at` its items were left at (it read them back afterwards, and a
-- save another user made in between became the sender's base) nor that the
-- cost it sent had given way to a cost another user set first on the cloud:
-- that user's cost stayed and the later one was told nothing. A caller that
-- asks for the report (`p_report`) now gets one object per item it sent:
-- its SKU, id, the `updated_at` the write left and `cost_kept`, false when
-- the item carried a cost the cloud did not take. A caller of before sends
-- no `p_report` and gets the count as ever.
--
-- The parameter is added to the one procedure rather than beside it, so the
-- name keeps a single signature.

CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_report(p_items jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item pg_catalog.jsonb;
    v_sku pg_catalog.text;
    v_base pg_catalog.timestamptz;
    v_row record;
    v_cost_sent boolean;
    v_report pg_catalog.jsonb := '[]'::pg_catalog.jsonb;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền cập nhật danh mục vật tư lên Cloud.');
    END IF;
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách vật tư gửi lên Cloud không hợp lệ.';
    END IF;

    FOR v_item IN SELECT e.value FROM pg_catalog.jsonb_array_elements(p_items) AS e LOOP
        IF pg_catalog.jsonb_typeof(v_item) <> 'object' THEN
            RAISE EXCEPTION 'Danh sách vật tư gửi lên Cloud không hợp lệ.';
        END IF;
        v_sku := pg_catalog.btrim(coalesce(v_item ->> 'sku', ''));
        IF v_sku = '' THEN
            RAISE EXCEPTION 'Mã SKU vật tư không được để trống khi đồng bộ danh mục lên Cloud.';
        END IF;
        v_base := public.app_cost_stamp_time(v_item ->> 'base_updated_at');
        v_cost_sent := v_item ? 'cost_price' AND pg_catalog.jsonb_typeof(v_item -> 'cost_price') <> 'null';

        INSERT INTO public.catalog_items AS c (
            sku, name, category, unit, cost_price, latest_sourcing_cost, sell_price, floor_price,
            cost_updated_at, stock_qty, min_stock_qty, serial_tracked, preferred_supplier_id, bin_location,
            custom_fields, description, image_hash)
        VALUES (
            v_sku,
            coalesce(v_item ->> 'name', ''),
            coalesce(v_item ->> 'category', ''),
            coalesce(nullif(pg_catalog.btrim(coalesce(v_item ->> 'unit', '')), ''), 'Cái'),
            greatest(coalesce((v_item ->> 'cost_price')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'latest_sourcing_cost')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'sell_price')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'floor_price')::pg_catalog.int8, 0), 0),
            coalesce(v_item ->> 'cost_updated_at', ''),
            greatest(coalesce((v_item ->> 'stock_qty')::pg_catalog.float8, 0), 0),
            greatest(coalesce((v_item ->> 'min_stock_qty')::pg_catalog.float8, 0), 0),
            coalesce((v_item ->> 'serial_tracked')::pg_catalog.bool, false),
            (v_item ->> 'preferred_supplier_id')::pg_catalog.int8,
            coalesce(v_item ->> 'bin_location', ''),
            CASE WHEN pg_catalog.jsonb_typeof(v_item -> 'custom_fields') = 'object'
                 THEN v_item -> 'custom_fields' ELSE '{}'::pg_catalog.jsonb END,
            coalesce(v_item ->> 'description', ''),
            coalesce(v_item ->> 'image_hash', ''))
        ON CONFLICT ((pg_catalog.lower(pg_catalog.btrim(sku)))) WHERE pg_catalog.btrim(sku) <> ''
        DO UPDATE SET
            sku = excluded.sku,
            name = excluded.name,
            category = excluded.category,
            unit = excluded.unit,
            cost_price = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                              THEN excluded.cost_price ELSE c.cost_price END,
            latest_sourcing_cost = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                                        THEN excluded.latest_sourcing_cost ELSE c.latest_sourcing_cost END,
            sell_price = excluded.sell_price,
            floor_price = excluded.floor_price,
            cost_updated_at = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                                   THEN excluded.cost_updated_at ELSE c.cost_updated_at END,
            min_stock_qty = excluded.min_stock_qty,
            serial_tracked = excluded.serial_tracked,
            preferred_supplier_id = excluded.preferred_supplier_id,
            bin_location = excluded.bin_location,
            custom_fields = excluded.custom_fields,
            description = excluded.description,
            image_hash = excluded.image_hash
        WHERE v_base IS NULL OR c.updated_at = v_base
        RETURNING c.id, c.updated_at, c.cost_price, c.latest_sourcing_cost INTO v_row;
        IF NOT FOUND THEN
            -- The item is locked by the upsert and was left as it stands.
            RAISE EXCEPTION USING
                ERRCODE = 'P0001',
                MESSAGE = pg_catalog.format(
                    'Vật tư %s đã được người khác lưu trên Cloud trước khi thay đổi này được gửi lên.', v_sku),
                DETAIL = v_sku,
                HINT = 'catalog_item_version_moved';
        END IF;
        -- Kept is what the user sees: the cloud holds the cost he sent (the
        -- stamp is the server's to set, so it tells nothing of whose it is).
        v_report := v_report || pg_catalog.jsonb_build_array(pg_catalog.jsonb_build_object(
            'sku', v_sku,
            'id', v_row.id,
            'updated_at', v_row.updated_at,
            'cost_kept', NOT v_cost_sent
                         OR (v_row.cost_price = greatest(coalesce((v_item ->> 'cost_price')::pg_catalog.int8, 0), 0)
                             AND v_row.latest_sourcing_cost
                                 = greatest(coalesce((v_item ->> 'latest_sourcing_cost')::pg_catalog.int8, 0), 0))));
    END LOOP;
    RETURN v_report;
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_report(jsonb) FROM PUBLIC, anon, authenticated;

-- The count 393's body gave, from the one loop above.
CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_metadata_body(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN pg_catalog.jsonb_array_length(public.app_upsert_catalog_items_report(p_items));
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_body(jsonb) FROM PUBLIC, anon, authenticated;

DROP FUNCTION public.upsert_catalog_items_metadata(jsonb);

CREATE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb, p_report boolean DEFAULT false)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_report pg_catalog.jsonb;
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    PERFORM public.app_refuse_unbounded(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    v_report := public.app_upsert_catalog_items_report(public.app_catalog_items_in_sku_order(p_items));
    IF coalesce(p_report, false) THEN
        RETURN v_report::pg_catalog.json;
    END IF;
    RETURN pg_catalog.to_json(pg_catalog.jsonb_array_length(v_report));
END
$$;
REVOKE ALL ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) TO authenticated;

-- A quotation's lines go onto the version its header write left.
--
-- A sender writes the header onto the version its edit was made on, then
-- the lines, then read the quotation's `updated_at` back for the version it
-- stands on. Another user's save landing between the header and the lines
-- had the lines written over it, and one landing before the read became the
-- sender's base, so its next edit went onto a version it never saw. A
-- caller that sends `p_base_updated_at` (the `updated_at` its header write
-- answered with) has the lines written only while the quotation still
-- stands there (else the refusal's hint is `quote_version_moved` and its
-- detail the quotation's id) and is answered with the lines' answer and the
-- `updated_at` they left. A caller of before sends no base and gets the
-- answer as ever. Only a caller the lines would serve learns the version.

DROP FUNCTION public.replace_quote_items(bigint, jsonb);

CREATE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb,
                                           p_base_updated_at text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_base pg_catalog.timestamptz := public.app_cost_stamp_time(p_base_updated_at);
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_quote record;
    v_answer json;
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Một báo giá chỉ gửi được tối đa %2$s hạng mục lên Cloud; báo giá này có %1$s hạng mục.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['quantity']);
    PERFORM public.app_refuse_unbounded(p_items, ARRAY['quantity']);
    IF v_base IS NULL THEN
        RETURN public.app_replace_quote_items_body(p_quote_id, p_items);
    END IF;
    -- The quotation first, as the body takes it.
    IF v_role IN ('admin', 'manager', 'sales') AND public.app_is_active() THEN
        SELECT q.updated_at, q.created_by INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
        IF FOUND AND (v_role <> 'sales' OR public.app_sales_sees_quote(v_quote.created_by))
           AND v_quote.updated_at IS DISTINCT FROM v_base THEN
            RAISE EXCEPTION USING
                ERRCODE = 'P0001',
                MESSAGE = 'Báo giá đã được người khác lưu trên Cloud trước khi các hạng mục này được gửi lên.',
                DETAIL = p_quote_id::pg_catalog.text,
                HINT = 'quote_version_moved';
        END IF;
    END IF;
    v_answer := public.app_replace_quote_items_body(p_quote_id, p_items);
    -- The lines touch their quotation at commit (in 387's order: the
    -- parents locked, then touched); that touch is the version they leave,
    -- so it is done now, in the same order, and read.
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit, public.zarem_touch_parent IMMEDIATE;
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit, public.zarem_touch_parent DEFERRED;
    RETURN pg_catalog.json_build_object(
        'answer', v_answer,
        'updated_at', (SELECT q.updated_at FROM public.quotes q WHERE q.id = p_quote_id));
END
$$;
REVOKE ALL ON FUNCTION public.replace_quote_items(bigint, jsonb, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.replace_quote_items(bigint, jsonb, text) TO authenticated;

-- The tidy of a sourcing request's SKU and unit answers with the version it
-- leaves, as the answer before it does: a sender takes the request's
-- version from the two answers, not from a read after them, in which
-- another user's save could stand.
CREATE OR REPLACE FUNCTION public.standardize_sourcing_item_meta(
    p_request_id bigint,
    p_sku text DEFAULT NULL,
    p_unit text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_request public.sourcing_requests%ROWTYPE;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền chuẩn hóa SKU/ĐVT hỏi hàng nội bộ.');
    END IF;
    IF p_request_id IS NULL OR p_request_id <= 0 THEN
        RAISE EXCEPTION 'Mã yêu cầu hỏi giá (request_id) không hợp lệ.';
    END IF;
    UPDATE public.sourcing_requests r
       SET sku = coalesce(nullif(pg_catalog.btrim(coalesce(p_sku, '')), ''), r.sku),
           unit = coalesce(nullif(pg_catalog.btrim(coalesce(p_unit, '')), ''), r.unit)
     WHERE r.id = p_request_id
    RETURNING * INTO v_request;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy yêu cầu hỏi giá id=% trên Cloud.', p_request_id;
    END IF;
    RETURN pg_catalog.json_build_object('request_id', v_request.id, 'sku', v_request.sku, 'unit', v_request.unit,
                                        'updated_at', public.app_utc_text(v_request.updated_at));
END
$$;

-- A new sourcing request answers with the version its creation left, for
-- the same reason.
CREATE OR REPLACE FUNCTION public.create_sourcing_request(
    p_quote_id bigint DEFAULT NULL,
    p_quote_item_id bigint DEFAULT NULL,
    p_catalog_item_id bigint DEFAULT NULL,
    p_sku text DEFAULT '',
    p_item_name text DEFAULT '',
    p_unit text DEFAULT 'Cái',
    p_requested_qty double precision DEFAULT 1,
    p_needed_by text DEFAULT '',
    p_public_note text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_at pg_catalog.timestamptz;
    v_role pg_catalog.text;
    v_quote public.quotes%ROWTYPE;
    v_code pg_catalog.text := '';
    v_name pg_catalog.text := pg_catalog.btrim(coalesce(p_item_name, ''));
    v_qty double precision := p_requested_qty;
    v_id bigint;
BEGIN
    PERFORM public.app_require_active();
    v_role := coalesce(public.app_role(), '');
    IF v_role NOT IN ('admin', 'manager', 'sales', 'purchasing') THEN
        PERFORM public.app_refuse_role('Tài khoản hiện tại không có quyền tạo yêu cầu hỏi giá.');
    END IF;
    IF p_quote_id IS NOT NULL THEN
        SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
        END IF;
        IF v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by) THEN
            PERFORM public.app_refuse_role('Bạn chỉ được hỏi giá cho báo giá của chính mình.');
        END IF;
        v_code := v_quote.quote_code;
    END IF;
    IF p_quote_item_id IS NOT NULL AND NOT EXISTS (
            SELECT 1 FROM public.quote_items i
             WHERE i.id = p_quote_item_id AND i.quote_id IS NOT DISTINCT FROM p_quote_id) THEN
        RAISE EXCEPTION 'Không tìm thấy dòng báo giá id=% trên Cloud.', p_quote_item_id;
    END IF;
    IF p_catalog_item_id IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM public.catalog_items c WHERE c.id = p_catalog_item_id) THEN
        RAISE EXCEPTION 'Không tìm thấy vật tư id=% trên Cloud.', p_catalog_item_id;
    END IF;
    IF v_name = '' THEN
        RAISE EXCEPTION 'Vui lòng nhập tên hàng cần hỏi giá.';
    END IF;
    -- NaN compares above every number in PostgreSQL, so it is named.
    IF v_qty IS NULL OR v_qty = 'NaN'::double precision OR v_qty = 'Infinity'::double precision OR v_qty <= 0 THEN
        v_qty := 1;
    END IF;

    INSERT INTO public.sourcing_requests (
        quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, requested_qty, needed_by,
        public_note, status, requested_by, requested_by_id)
    VALUES (
        p_quote_id, p_quote_item_id, v_code, p_catalog_item_id, pg_catalog.btrim(coalesce(p_sku, '')), v_name,
        coalesce(nullif(pg_catalog.btrim(coalesce(p_unit, '')), ''), 'Cái'), v_qty,
        pg_catalog.btrim(coalesce(p_needed_by, '')), pg_catalog.btrim(coalesce(p_public_note, '')),
        'pending_sourcing', public.app_user_name(), auth.uid())
    RETURNING id, updated_at INTO v_id, v_at;
    RETURN pg_catalog.json_build_object('id', v_id, 'updated_at', public.app_utc_text(v_at));
END
$$;
