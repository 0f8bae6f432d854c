-- The server computes what every order was paid from the allocations, so an
-- allocation is money: one larger than its voucher made an order read paid
-- beyond the cash recorded (a voucher of 1 đ allocating 1,000,000 đ, or a
-- direct insert onto a voucher already allocated elsewhere). Every write of
-- an allocation for a signed-in caller, made directly or by a procedure on
-- its behalf, now keeps to the rules the program's own voucher dialog
-- applies:
--   - each allocation is above 0;
--   - a voucher's allocations add up to at most its amount;
--   - receipts ("ar") pay sales orders and supplier payments ("ap") pay
--     purchase orders; refunds and expenses carry no allocation;
--   - the order belongs to the voucher's partner when both name one;
--   - a voided voucher takes no new allocation. A voucher voided before it
--     first reached the cloud arrives as a posted voucher with its
--     allocations and is voided afterwards, so its allocations are recorded
--     while it is still posted.
-- The check runs after the statement's rows are in place, so a batch is
-- judged by the sum it leaves, and a retried upsert that the unique key
-- turns into nothing is not judged at all. The voucher's row is locked
-- first: two transactions allocating the same voucher take turns, and the
-- second sees what the first committed. A refusal is a check violation
-- (23514) naming the voucher; the whole statement is rolled back with it.
-- Writes made by the owner outside any request (set-up, maintenance) are
-- not judged, like the other guards.

CREATE OR REPLACE FUNCTION public.app_payment_label(p_id bigint, p_ref_code text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.format('id=%s', p_id)
        || CASE WHEN pg_catalog.btrim(coalesce(p_ref_code, '')) = '' THEN ''
                ELSE pg_catalog.format(' (%s)', pg_catalog.btrim(p_ref_code)) END
$$;
REVOKE ALL ON FUNCTION public.app_payment_label(bigint, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_refuse_allocation(p_message text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = p_message;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_allocation(text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_check_payment_allocation() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_pay public.payment_records%ROWTYPE;
    v_label pg_catalog.text;
    v_direction pg_catalog.text;
    v_type pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.ref_type, '')));
    v_code pg_catalog.text;
    v_partner bigint;
    v_total numeric;
BEGIN
    IF auth.uid() IS NULL THEN
        RETURN NULL;
    END IF;
    -- The voucher is there: the foreign key has been checked before this.
    SELECT * INTO v_pay FROM public.payment_records pr WHERE pr.id = NEW.payment_id FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    v_label := public.app_payment_label(v_pay.id, v_pay.ref_code);
    v_direction := pg_catalog.lower(pg_catalog.btrim(coalesce(v_pay.direction, '')));

    IF pg_catalog.lower(pg_catalog.btrim(coalesce(v_pay.status, ''))) = 'voided' THEN
        PERFORM public.app_refuse_allocation(pg_catalog.format(
            'Chứng từ thu/chi %s đã bị hủy (void), không thể phân bổ thêm.', v_label));
    END IF;
    IF coalesce(NEW.allocated_amount, 0) < 1 THEN
        PERFORM public.app_refuse_allocation(pg_catalog.format(
            'Số tiền phân bổ của chứng từ thu/chi %s cho mỗi chứng từ phải lớn hơn 0.', v_label));
    END IF;
    IF NOT ((v_direction = 'ar' AND v_type = 'so') OR (v_direction = 'ap' AND v_type = 'po')) THEN
        PERFORM public.app_refuse_allocation(pg_catalog.format(
            'Loại chứng từ phân bổ ''%s'' không khớp với hướng thanh toán ''%s'' của chứng từ thu/chi %s.',
            v_type, v_direction, v_label));
    END IF;

    IF v_type = 'so' THEN
        SELECT so.so_code, so.customer_id INTO v_code, v_partner FROM public.sales_orders so WHERE so.id = NEW.ref_id;
        IF NOT FOUND THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Không tìm thấy đơn hàng bán id=%s của dòng phân bổ chứng từ thu/chi %s trên Cloud.',
                NEW.ref_id, v_label));
        END IF;
        IF v_pay.partner_id IS NOT NULL AND v_partner IS NOT NULL AND v_partner <> v_pay.partner_id THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Đơn hàng %s thuộc khách hàng khác với đối tác của chứng từ thu/chi %s.', v_code, v_label));
        END IF;
    ELSE
        SELECT po.po_code, po.supplier_id INTO v_code, v_partner FROM public.purchase_orders po WHERE po.id = NEW.ref_id;
        IF NOT FOUND THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Không tìm thấy đơn mua hàng id=%s của dòng phân bổ chứng từ thu/chi %s trên Cloud.',
                NEW.ref_id, v_label));
        END IF;
        IF v_pay.partner_id IS NOT NULL AND v_partner IS NOT NULL AND v_partner <> v_pay.partner_id THEN
            PERFORM public.app_refuse_allocation(pg_catalog.format(
                'Đơn mua hàng %s thuộc nhà cung cấp khác với đối tác của chứng từ thu/chi %s.', v_code, v_label));
        END IF;
    END IF;

    SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0) INTO v_total
      FROM public.payment_allocations pa WHERE pa.payment_id = v_pay.id;
    IF v_total > v_pay.amount THEN
        PERFORM public.app_refuse_allocation(pg_catalog.format(
            'Tổng số tiền phân bổ (%s đ) vượt quá số tiền của chứng từ thu/chi %s (%s đ).',
            v_total, v_label, v_pay.amount));
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_check_payment_allocation() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_60_check_allocation AFTER INSERT OR UPDATE ON public.payment_allocations
    FOR EACH ROW EXECUTE FUNCTION public.app_check_payment_allocation();
