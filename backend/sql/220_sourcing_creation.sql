-- Sourcing requests are created on the server, not inserted directly: the
-- requester is always the caller, the quotation code always the
-- quotation's, and a Sales user can ask only about a quotation it may read.
-- Like the other procedures it runs as the owner with every name qualified,
-- refuses a locked caller and then a role that may not act (42501) before
-- anything else, refuses bad arguments in Vietnamese (P0001) and answers
-- JSON: {"id": <the new request's id>}.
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
    RETURNING id INTO v_id;
    RETURN pg_catalog.json_build_object('id', v_id);
END
$$;

REVOKE ALL ON FUNCTION
    public.create_sourcing_request(bigint, bigint, bigint, text, text, text, double precision, text, text)
FROM PUBLIC, anon;

GRANT EXECUTE ON FUNCTION
    public.create_sourcing_request(bigint, bigint, bigint, text, text, text, double precision, text, text)
TO authenticated;
