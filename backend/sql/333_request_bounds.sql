-- One request could hold the server for half a minute: each list procedure
-- took 5,000 elements (a voucher with 5,000 allocations ran 21 to 32 s,
-- 5,000 catalog deletions 18 s), one element could carry a 20 MB text, and
-- no request role had a statement time-out. Now:
--
-- * Each procedure takes at most what the program sends in one call, with
--   room to spare: deletions 1,000 (the program sends batches of 1,000),
--   catalog items 1,000 (batches of 200), one quotation's lines and one
--   delivery request's lines 1,000, one voucher's allocations 200 (the
--   program refuses longer ones before it sends them). A longer
--   list is refused with the count before any work (22023).
-- * Every text a request role writes is bounded on its table: a one-line
--   field (a name, a code, a phone, a status) at 32,767 characters, the
--   most a one-line input or a spreadsheet cell of the program holds; a
--   free text (notes, descriptions, terms, serial lists, the JSON texts of
--   lists) at 1,048,576 characters, the most a text of a merged database
--   file may hold. NOT VALID, like the number checks: rows already stored
--   are judged when they are written again.
-- * The work per element is small: the catalog deletion finds its item by
--   index, and the allocation rules, the paid-amount recompute of the
--   orders and the voucher's touch run once per statement over the rows it
--   wrote instead of once per row.
-- * The request roles get the statement time-outs hosted projects give them
--   (authenticated 8 s, anon 3 s), applied by the REST layer to each
--   request.

CREATE OR REPLACE FUNCTION public.app_refuse_long_array(p_items jsonb, p_message text, p_limit integer) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_length integer;
BEGIN
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RETURN;
    END IF;
    v_length := pg_catalog.jsonb_array_length(p_items);
    IF v_length > p_limit THEN
        RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = pg_catalog.format(p_message, v_length, p_limit);
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_long_array(jsonb, text, integer) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_tombstones,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s bản ghi đã xóa; lần này gửi %1$s.', 1000);
    RETURN public.app_apply_sync_tombstones_body(p_tombstones);
END
$$;

CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    RETURN public.app_upsert_catalog_items_metadata_body(p_items);
END
$$;

CREATE OR REPLACE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Một báo giá chỉ gửi được tối đa %2$s hạng mục lên Cloud; báo giá này có %1$s hạng mục.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['quantity']);
    RETURN public.app_replace_quote_items_body(p_quote_id, p_items);
END
$$;

CREATE OR REPLACE FUNCTION public.record_payment_voucher_v2(
    p_direction text,
    p_ref_type text,
    p_ref_id bigint,
    p_ref_code text DEFAULT '',
    p_partner_id bigint DEFAULT NULL,
    p_partner_name text DEFAULT '',
    p_amount bigint DEFAULT 0,
    p_payment_date text DEFAULT '',
    p_method text DEFAULT '',
    p_bank_ref text DEFAULT '',
    p_expense_category text DEFAULT '',
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL,
    p_allocations jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_allocations,
        'Một chứng từ thu/chi chỉ gửi được tối đa %2$s dòng phân bổ lên Cloud; chứng từ này có %1$s dòng.', 200);
    RETURN public.app_record_payment_voucher_v2_body(
        p_direction, p_ref_type, p_ref_id, p_ref_code, p_partner_id, p_partner_name, p_amount, p_payment_date,
        p_method, p_bank_ref, p_expense_category, p_note, p_event_id, p_allocations);
END
$$;

CREATE OR REPLACE FUNCTION public.request_pending_dispatch_dn_rpc(
    p_dn_code text,
    p_so_id bigint,
    p_delivery_date text DEFAULT '',
    p_receiver_name text DEFAULT '',
    p_note text DEFAULT '',
    p_lines jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_lines,
        'Một yêu cầu xuất kho chỉ gửi được tối đa %2$s dòng hàng lên Cloud; yêu cầu này có %1$s dòng.', 1000);
    PERFORM public.app_refuse_non_finite(p_lines, ARRAY['delivered_qty']);
    RETURN public.app_request_pending_dispatch_dn_body(
        p_dn_code, p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines);
END
$$;

-- The catalog deletion matches lower(btrim(sku)); the unique index on it is
-- partial (non-blank SKUs), which that test cannot use, so every deletion
-- read the whole catalog.
CREATE INDEX IF NOT EXISTS catalog_items_sku_trimmed ON public.catalog_items (pg_catalog.lower(pg_catalog.btrim(sku)));
-- The paid-amount recompute finds an order's payments and allocations by
-- the order's id (its kind is compared folded, which the two-column
-- indexes cannot serve).
CREATE INDEX IF NOT EXISTS payment_allocations_ref_id ON public.payment_allocations (ref_id);
CREATE INDEX IF NOT EXISTS payment_records_ref_id ON public.payment_records (ref_id);

-- Text bounds.
DO $$
DECLARE
    col record;
    v_long constant text[] := ARRAY['note', 'notes', 'description', 'terms', 'default_terms', 'address',
        'extra_contacts', 'lines_json', 'vendor_quotes_json', 'serial_numbers', 'serial_text', 'custom_fields',
        'column_config', 'default_custom_columns', 'internal_review_note', 'public_note', 'lost_reason',
        'credit_override_reason', 'void_reason', 'vendor_tracking_note', 'brands_note', 'payment_terms'];
    v_limit integer;
BEGIN
    FOR col IN
        SELECT c.table_name, c.column_name, c.data_type
          FROM information_schema.columns c
          JOIN pg_catalog.pg_tables t ON t.schemaname = c.table_schema AND t.tablename = c.table_name
         WHERE c.table_schema = 'public' AND c.data_type IN ('text', 'jsonb', 'json', 'character varying')
         ORDER BY 1, 2
    LOOP
        v_limit := CASE WHEN col.column_name = ANY (v_long) THEN 1048576 ELSE 32767 END;
        EXECUTE pg_catalog.format(
            'ALTER TABLE public.%I ADD CONSTRAINT %I CHECK (pg_catalog.char_length(%s) <= %s) NOT VALID',
            col.table_name, pg_catalog.left(col.column_name, 50) || '_size',
            CASE WHEN col.data_type IN ('jsonb', 'json') THEN pg_catalog.format('%I::pg_catalog.text', col.column_name)
                 ELSE pg_catalog.quote_ident(col.column_name) END,
            v_limit);
    END LOOP;
END
$$;

-- The allocation rules, once per statement: each voucher the statement
-- wrote to is locked and judged with the rows it now holds.
CREATE OR REPLACE FUNCTION public.app_check_payment_allocations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_pay public.payment_records%ROWTYPE;
    v_label pg_catalog.text;
    v_direction pg_catalog.text;
    v_bad record;
    v_total numeric;
BEGIN
    IF auth.uid() IS NULL THEN
        RETURN NULL;
    END IF;
    FOR v_pay IN
        SELECT pr.* FROM public.payment_records pr
         WHERE pr.id IN (SELECT w.payment_id FROM written_allocations w)
         ORDER BY pr.id
           FOR NO KEY UPDATE
    LOOP
        v_label := public.app_payment_label(v_pay.id, v_pay.ref_code);
        v_direction := pg_catalog.lower(pg_catalog.btrim(coalesce(v_pay.direction, '')));
        IF pg_catalog.lower(pg_catalog.btrim(coalesce(v_pay.status, ''))) = 'voided' THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Chứng từ thu/chi %s đã bị hủy (void), không thể phân bổ thêm.', v_label));
        END IF;
        IF EXISTS (SELECT 1 FROM written_allocations w
                    WHERE w.payment_id = v_pay.id AND coalesce(w.allocated_amount, 0) < 1) THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Số tiền phân bổ của chứng từ thu/chi %s cho mỗi chứng từ phải lớn hơn 0.', v_label));
        END IF;
        SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(w.ref_type, ''))) AS t INTO v_bad
          FROM written_allocations w
         WHERE w.payment_id = v_pay.id
           AND NOT ((v_direction = 'ar' AND pg_catalog.lower(pg_catalog.btrim(coalesce(w.ref_type, ''))) = 'so')
                 OR (v_direction = 'ap' AND pg_catalog.lower(pg_catalog.btrim(coalesce(w.ref_type, ''))) = 'po'))
         ORDER BY w.id LIMIT 1;
        IF FOUND THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Loại chứng từ phân bổ ''%s'' không khớp với hướng thanh toán ''%s'' của chứng từ thu/chi %s.',
                v_bad.t, v_direction, v_label));
        END IF;
        IF v_direction = 'ar' THEN
            SELECT w.ref_id, so.id AS found, so.so_code AS code, so.customer_id AS partner INTO v_bad
              FROM written_allocations w LEFT JOIN public.sales_orders so ON so.id = w.ref_id
             WHERE w.payment_id = v_pay.id
               AND (so.id IS NULL OR (v_pay.partner_id IS NOT NULL AND so.customer_id IS NOT NULL
                                      AND so.customer_id <> v_pay.partner_id))
             ORDER BY w.id LIMIT 1;
            IF FOUND AND v_bad.found IS NULL THEN
                PERFORM public.app_refuse_allocation(pg_catalog.format(
                    'Không tìm thấy đơn hàng bán id=%s của dòng phân bổ chứng từ thu/chi %s trên Cloud.',
                    v_bad.ref_id, v_label));
            ELSIF FOUND THEN
                PERFORM public.app_refuse_allocation(pg_catalog.format(
                    'Đơn hàng %s thuộc khách hàng khác với đối tác của chứng từ thu/chi %s.', v_bad.code, v_label));
            END IF;
        ELSE
            SELECT w.ref_id, po.id AS found, po.po_code AS code INTO v_bad
              FROM written_allocations w LEFT JOIN public.purchase_orders po ON po.id = w.ref_id
             WHERE w.payment_id = v_pay.id
               AND (po.id IS NULL OR (v_pay.partner_id IS NOT NULL AND po.supplier_id IS NOT NULL
                                      AND po.supplier_id <> v_pay.partner_id))
             ORDER BY w.id LIMIT 1;
            IF FOUND AND v_bad.found IS NULL THEN
                PERFORM public.app_refuse_allocation(pg_catalog.format(
                    'Không tìm thấy đơn mua hàng id=%s của dòng phân bổ chứng từ thu/chi %s trên Cloud.',
                    v_bad.ref_id, v_label));
            ELSIF FOUND THEN
                PERFORM public.app_refuse_allocation(pg_catalog.format(
                    'Đơn mua hàng %s thuộc nhà cung cấp khác với đối tác của chứng từ thu/chi %s.', v_bad.code, v_label));
            END IF;
        END IF;
        SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0) INTO v_total
          FROM public.payment_allocations pa WHERE pa.payment_id = v_pay.id;
        IF v_total > v_pay.amount THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Tổng số tiền phân bổ (%s đ) vượt quá số tiền của chứng từ thu/chi %s (%s đ).',
                v_total, v_label, v_pay.amount));
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_check_payment_allocations() FROM PUBLIC, anon, authenticated;

DROP TRIGGER zarem_60_check_allocation ON public.payment_allocations;
CREATE TRIGGER zarem_60_check_allocations_insert AFTER INSERT ON public.payment_allocations
    REFERENCING NEW TABLE AS written_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_check_payment_allocations();
CREATE TRIGGER zarem_60_check_allocations_update AFTER UPDATE ON public.payment_allocations
    REFERENCING NEW TABLE AS written_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_check_payment_allocations();

-- The orders an allocation statement changed the payments of, each
-- recomputed once: the orders the rows name, and each voucher's own order,
-- which counted the voucher as unallocated until then.
CREATE OR REPLACE FUNCTION public.app_refresh_orders_of_allocations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_rows pg_catalog.jsonb := '[]';
    o record;
BEGIN
    -- Each branch names only the transition tables its event has.
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        SELECT v_rows || coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
                   'payment_id', n.payment_id, 'ref_type', n.ref_type, 'ref_id', n.ref_id)), '[]')
          INTO v_rows FROM new_allocations n;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        SELECT v_rows || coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
                   'payment_id', d.payment_id, 'ref_type', d.ref_type, 'ref_id', d.ref_id)), '[]')
          INTO v_rows FROM old_allocations d;
    END IF;
    FOR o IN
        WITH rows AS (
            SELECT (e ->> 'payment_id')::bigint AS payment_id, e ->> 'ref_type' AS ref_type,
                   (e ->> 'ref_id')::bigint AS ref_id
              FROM pg_catalog.jsonb_array_elements(v_rows) AS e)
        SELECT r.ref_type, r.ref_id FROM rows r
        UNION
        SELECT pr.ref_type, pr.ref_id FROM public.payment_records pr WHERE pr.id IN (SELECT r.payment_id FROM rows r)
        ORDER BY 1, 2
    LOOP
        PERFORM public.app_refresh_named_order(o.ref_type, o.ref_id);
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_allocations() FROM PUBLIC, anon, authenticated;

DROP TRIGGER zarem_refresh_orders ON public.payment_allocations;
CREATE TRIGGER zarem_refresh_orders_insert AFTER INSERT ON public.payment_allocations
    REFERENCING NEW TABLE AS new_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_refresh_orders_of_allocations();
CREATE TRIGGER zarem_refresh_orders_update AFTER UPDATE ON public.payment_allocations
    REFERENCING OLD TABLE AS old_allocations NEW TABLE AS new_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_refresh_orders_of_allocations();
CREATE TRIGGER zarem_refresh_orders_delete AFTER DELETE ON public.payment_allocations
    REFERENCING OLD TABLE AS old_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_refresh_orders_of_allocations();

-- The voucher an allocation belongs to is touched once per statement, as the
-- row trigger touched it once per row. Allocations have no links a deletion
-- clears, so every written row counts.
CREATE OR REPLACE FUNCTION public.app_touch_vouchers_of_allocations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET app.parent_touch = 'on'
AS $$
DECLARE
    v_ids bigint[] := '{}';
BEGIN
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        SELECT v_ids || coalesce(pg_catalog.array_agg(DISTINCT n.payment_id), '{}') INTO v_ids FROM new_allocations n;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        SELECT v_ids || coalesce(pg_catalog.array_agg(DISTINCT d.payment_id), '{}') INTO v_ids FROM old_allocations d;
    END IF;
    UPDATE public.payment_records SET updated_at = public.app_now()
     WHERE id = ANY (v_ids) AND updated_at IS DISTINCT FROM public.app_now();
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_touch_vouchers_of_allocations() FROM PUBLIC, anon, authenticated;

DROP TRIGGER zarem_touch_parent ON public.payment_allocations;
CREATE TRIGGER zarem_touch_parent_insert AFTER INSERT ON public.payment_allocations
    REFERENCING NEW TABLE AS new_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_touch_vouchers_of_allocations();
CREATE TRIGGER zarem_touch_parent_update AFTER UPDATE ON public.payment_allocations
    REFERENCING OLD TABLE AS old_allocations NEW TABLE AS new_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_touch_vouchers_of_allocations();
CREATE TRIGGER zarem_touch_parent_delete AFTER DELETE ON public.payment_allocations
    REFERENCING OLD TABLE AS old_allocations
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_touch_vouchers_of_allocations();

-- The request roles' time-outs, as hosted projects set them.
ALTER ROLE authenticated SET statement_timeout = '8s';
ALTER ROLE anon SET statement_timeout = '3s';
