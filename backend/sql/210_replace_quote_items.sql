-- The lines of one quotation replaced as a whole: the program sends every
-- line of the quotation after its header, and the old lines go in the same
-- transaction, so a failing line leaves the quotation with the lines it had.
-- The callers are the roles and rows of the quotation's update policy:
-- Admin and Manager on any quotation, Sales only on one it may still write
-- (its own or creator-less, not once sent, approved or superseded). Sales
-- never sets a cost. The lines' touch trigger moves the quotation's
-- updated_at, so the other machines pull the new lines.
CREATE OR REPLACE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text;
    v_quote public.quotes%ROWTYPE;
    v_items jsonb := coalesce(p_items, '[]'::jsonb);
    v_lines integer := 0;
BEGIN
    PERFORM public.app_require_active();
    v_role := public.app_role();
    IF coalesce(v_role, '') NOT IN ('admin', 'manager', 'sales') THEN
        PERFORM public.app_refuse_role('Tài khoản hiện tại không có quyền cập nhật chi tiết báo giá.');
    END IF;
    IF p_quote_id IS NULL OR p_quote_id < 1 THEN
        RAISE EXCEPTION 'Mã báo giá (quote_id) không hợp lệ.';
    END IF;
    IF pg_catalog.jsonb_typeof(v_items) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách hạng mục báo giá không hợp lệ.';
    END IF;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
    END IF;
    IF v_role = 'sales' AND pg_catalog.lower(pg_catalog.btrim(v_quote.status)) IN ('sent', 'approved', 'superseded') THEN
        PERFORM public.app_refuse_role(
            'Kinh doanh không thể sửa chi tiết báo giá đã gửi, đã duyệt hoặc đã được thay thế.');
    END IF;

    DELETE FROM public.quote_items i WHERE i.quote_id = v_quote.id;
    INSERT INTO public.quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, quantity,
                                    unit_price, cost_price, floor_price, line_total, vat_percent, sourcing_status,
                                    price_valid_until, custom_fields, image_hash, note)
    SELECT v_quote.id,
           CASE WHEN coalesce((e.line ->> 'sort_order')::integer, 0) >= 1 THEN (e.line ->> 'sort_order')::integer
                ELSE e.position::integer END,
           (e.line ->> 'catalog_item_id')::bigint,
           coalesce(e.line ->> 'sku', ''),
           coalesce(e.line ->> 'item_name', ''),
           coalesce(nullif(pg_catalog.btrim(coalesce(e.line ->> 'unit', '')), ''), 'Cái'),
           coalesce((e.line ->> 'quantity')::double precision, 0),
           coalesce((e.line ->> 'unit_price')::bigint, 0),
           CASE WHEN v_role = 'sales' THEN 0
                ELSE greatest(coalesce((e.line ->> 'cost_price')::bigint, 0), 0) END,
           greatest(coalesce((e.line ->> 'floor_price')::bigint, 0), 0),
           coalesce((e.line ->> 'line_total')::bigint, 0),
           coalesce((e.line ->> 'vat_percent')::integer, 10),
           coalesce(nullif(pg_catalog.btrim(coalesce(e.line ->> 'sourcing_status', '')), ''), 'ready'),
           coalesce(e.line ->> 'price_valid_until', ''),
           CASE WHEN pg_catalog.jsonb_typeof(e.line -> 'custom_fields') = 'object' THEN e.line -> 'custom_fields'
                ELSE '{}'::jsonb END,
           coalesce(e.line ->> 'image_hash', ''),
           coalesce(e.line ->> 'note', '')
      FROM pg_catalog.jsonb_array_elements(v_items) WITH ORDINALITY AS e(line, position)
     ORDER BY e.position;
    GET DIAGNOSTICS v_lines = ROW_COUNT;
    RETURN pg_catalog.to_json(v_lines);
END
$$;

REVOKE ALL ON FUNCTION public.replace_quote_items(bigint, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.replace_quote_items(bigint, jsonb) TO authenticated;
