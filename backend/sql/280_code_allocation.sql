-- Document codes are given out per installation, and a role reads only part
-- of some tables (a Sales account sees its own quotations and orders), so a
-- new document's code may already be held by a row its sender cannot see.
-- The push then had nothing to renumber from but the codes it could read,
-- was refused again under its new code and ended the run. The taken codes
-- of one code base (prefix and day, e.g. 'BG-20270102-', or a receipt's
-- 'GRN-PO-7-') are now answered on the whole table to any active account:
-- codes only, never a row, a count of hidden rows beyond the codes, or any
-- other column.
CREATE OR REPLACE FUNCTION public.taken_document_codes(p_kind text, p_base text) RETURNS text[]
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    base constant pg_catalog.text := pg_catalog.btrim(coalesce(p_base, ''));
    n constant pg_catalog.int4 := pg_catalog.length(pg_catalog.btrim(coalesce(p_base, '')));
BEGIN
    PERFORM public.app_require_active();
    IF n < 2 OR n > 64 THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'Tiền tố mã chứng từ phải dài từ 2 đến 64 ký tự.';
    END IF;
    -- A fixed statement per kind: the kind never names a table itself.
    CASE p_kind
        WHEN 'quote' THEN
            RETURN ARRAY(SELECT DISTINCT t.quote_code FROM public.quotes t
                          WHERE pg_catalog.left(t.quote_code, n) = base ORDER BY 1 LIMIT 10000);
        WHEN 'sales_order' THEN
            RETURN ARRAY(SELECT t.so_code FROM public.sales_orders t
                          WHERE pg_catalog.left(t.so_code, n) = base ORDER BY 1 LIMIT 10000);
        WHEN 'purchase_order' THEN
            RETURN ARRAY(SELECT t.po_code FROM public.purchase_orders t
                          WHERE pg_catalog.left(t.po_code, n) = base ORDER BY 1 LIMIT 10000);
        WHEN 'delivery_note' THEN
            RETURN ARRAY(SELECT t.dn_code FROM public.delivery_notes t
                          WHERE pg_catalog.left(t.dn_code, n) = base ORDER BY 1 LIMIT 10000);
        WHEN 'rma_ticket' THEN
            RETURN ARRAY(SELECT t.rma_code FROM public.rma_tickets t
                          WHERE pg_catalog.left(t.rma_code, n) = base ORDER BY 1 LIMIT 10000);
        WHEN 'goods_receipt' THEN
            RETURN ARRAY(SELECT t.grn_code FROM public.goods_receipts t
                          WHERE pg_catalog.left(t.grn_code, n) = base ORDER BY 1 LIMIT 10000);
        ELSE
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = pg_catalog.format('Loại chứng từ không hợp lệ: %s', coalesce(p_kind, ''));
    END CASE;
END
$$;
REVOKE ALL ON FUNCTION public.taken_document_codes(text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.taken_document_codes(text, text) TO authenticated;
