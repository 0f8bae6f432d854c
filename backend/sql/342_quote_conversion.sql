-- A quotation converted to an order is closed on the cloud by the server.
--
-- The conversion marks the quotation approved and its other versions
-- superseded. Admin and Manager send that status with the quotation; a
-- Sales user may not write "approved" (only the approval procedure decides
-- prices), so the push held its converted quotation back, the pull wrote
-- "sent" over it, and every installation kept a converted quotation open.
--
-- This procedure is the conversion's change of the quotation, for every
-- role that converts: the quotation becomes approved and its other versions
-- superseded, as at the installation. A Sales user converts its own
-- quotations only, and one whose price nobody approved only when the
-- pricing policy lets it through, the rule the installation applies before
-- converting. Converting again changes nothing.
CREATE OR REPLACE FUNCTION public.mark_quote_converted(p_quote_id bigint) RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_quote public.quotes%ROWTYPE;
    v_status pg_catalog.text;
BEGIN
    PERFORM public.app_require_active();
    IF v_role NOT IN ('admin', 'manager', 'sales') THEN
        PERFORM public.app_refuse_role('Vai trò hiện tại không có quyền chốt Đơn hàng (SO).');
    END IF;
    IF p_quote_id IS NULL OR p_quote_id <= 0 THEN
        RAISE EXCEPTION 'Mã báo giá (quote_id) không hợp lệ.';
    END IF;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
    END IF;
    v_status := pg_catalog.lower(pg_catalog.btrim(v_quote.status));
    IF v_status = 'approved' THEN
        RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'approved', 'changed', false);
    END IF;
    IF v_status NOT IN ('draft', 'negotiating', 'sent') THEN
        RAISE EXCEPTION 'Không thể chốt đơn hàng từ báo giá ở trạng thái %.', v_status;
    END IF;
    IF v_role = 'sales' AND pg_catalog.btrim(coalesce(v_quote.approved_by, '')) = ''
       AND pg_catalog.cardinality(public.app_quote_policy_reasons(v_quote.id)) > 0 THEN
        RAISE EXCEPTION 'Chính sách duyệt giá chặn chốt đơn hàng trực tiếp từ báo giá chưa duyệt.';
    END IF;
    UPDATE public.quotes q SET status = 'approved' WHERE q.id = v_quote.id;
    UPDATE public.quotes q SET status = 'superseded'
     WHERE q.quote_code = v_quote.quote_code AND q.id <> v_quote.id
       AND pg_catalog.lower(pg_catalog.btrim(q.status)) <> 'superseded';
    RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'approved', 'changed', true);
END
$$;
REVOKE ALL ON FUNCTION public.mark_quote_converted(bigint) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.mark_quote_converted(bigint) TO authenticated;
