-- Receipt and payment vouchers written by the synchronisation. A voucher and
-- its allocations arrive in one call and land in one transaction, so a cut
-- connection leaves either both or neither. An installation that lost the
-- answer retries with the same event id and is handed the voucher the first
-- call stored instead of a second one. A void is kept once: voiding again
-- changes nothing, not even the reason or the voider. Allocations added to a
-- voucher already on the cloud are upserted on (payment, type, order), so a
-- retried push leaves one row. The orders' paid amounts follow through the
-- recompute triggers on both tables.

-- The allocation upsert meets on this key; one voucher pays one order once.
-- Rows that already repeat a key are folded into the first of them with
-- their sum, so what the orders were paid stays what it was.
UPDATE public.payment_allocations a
   SET allocated_amount = d.total
  FROM (SELECT pg_catalog.min(id) AS keep, pg_catalog.sum(allocated_amount)::bigint AS total
          FROM public.payment_allocations GROUP BY payment_id, ref_type, ref_id HAVING pg_catalog.count(*) > 1) d
 WHERE a.id = d.keep;
DELETE FROM public.payment_allocations a
 USING public.payment_allocations b
 WHERE a.payment_id = b.payment_id AND a.ref_type = b.ref_type AND a.ref_id = b.ref_id AND a.id > b.id;
ALTER TABLE public.payment_allocations
    ADD CONSTRAINT payment_allocations_payment_ref_key UNIQUE (payment_id, ref_type, ref_id);

GRANT INSERT ON public.payment_allocations TO authenticated;
GRANT USAGE ON SEQUENCE public.payment_allocations_id_seq TO authenticated;
CREATE POLICY payment_allocations_insert ON public.payment_allocations FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'accountant'));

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
DECLARE
    v_direction pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, '')));
    v_ref_type pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_ref_type, '')));
    v_ref_id bigint := coalesce(p_ref_id, 0);
    v_event pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_event_id, '')), '');
    v_method pg_catalog.text := coalesce(nullif(pg_catalog.btrim(coalesce(p_method, '')), ''), 'bank_transfer');
    v_allocations pg_catalog.jsonb := coalesce(p_allocations, '[]'::pg_catalog.jsonb);
    v_id bigint;
    v_item pg_catalog.jsonb;
    v_item_type pg_catalog.text;
    v_item_ref bigint;
    v_item_amount bigint;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_refuse_role('Chỉ Admin, Quản lý hoặc Kế toán mới có quyền lập chứng từ Thu/Chi.');
    END IF;
    IF p_amount IS NULL OR p_amount <= 0 THEN
        RAISE EXCEPTION 'Số tiền chứng từ thu/chi phải lớn hơn 0.';
    END IF;
    IF v_direction NOT IN ('ar', 'ap', 'expense', 'ar_refund') THEN
        RAISE EXCEPTION 'Loại thanh toán không hợp lệ: %.', v_direction;
    END IF;
    IF pg_catalog.jsonb_typeof(v_allocations) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách phân bổ (p_allocations) không hợp lệ.';
    END IF;
    -- "multi" and "expense" name no single document.
    IF v_ref_type IN ('multi', 'expense') THEN
        v_ref_id := 0;
    END IF;
    -- A voucher on an order that is not here would count nowhere.
    IF v_ref_type = 'so' AND NOT EXISTS (SELECT 1 FROM public.sales_orders so WHERE so.id = v_ref_id) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', v_ref_id;
    END IF;
    IF v_ref_type = 'po' AND NOT EXISTS (SELECT 1 FROM public.purchase_orders po WHERE po.id = v_ref_id) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn mua hàng id=% trên Cloud.', v_ref_id;
    END IF;

    IF v_event IS NOT NULL THEN
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        IF FOUND THEN
            RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
        END IF;
    END IF;

    INSERT INTO public.payment_records (
        direction, ref_type, ref_id, ledger_direction, ledger_ref_type, ref_code, partner_id,
        partner_name, amount, payment_date, method, bank_ref, expense_category, note, confirmed_by,
        status, event_id, created_by)
    VALUES (
        v_direction, v_ref_type, v_ref_id, v_direction, v_ref_type, pg_catalog.btrim(coalesce(p_ref_code, '')),
        p_partner_id, pg_catalog.btrim(coalesce(p_partner_name, '')), p_amount,
        pg_catalog.btrim(coalesce(p_payment_date, '')), v_method, pg_catalog.btrim(coalesce(p_bank_ref, '')),
        pg_catalog.btrim(coalesce(p_expense_category, '')), pg_catalog.btrim(coalesce(p_note, '')),
        public.app_user_name(), 'posted', v_event, auth.uid())
    ON CONFLICT (event_id) WHERE event_id <> '' DO NOTHING
    RETURNING id INTO v_id;
    IF v_id IS NULL THEN
        -- A concurrent call with the same event id stored it first.
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
    END IF;

    FOR v_item IN SELECT e FROM pg_catalog.jsonb_array_elements(v_allocations) AS e LOOP
        v_item_type := pg_catalog.lower(pg_catalog.btrim(coalesce(v_item ->> 'ref_type', '')));
        v_item_ref := coalesce((v_item ->> 'ref_id')::bigint, 0);
        v_item_amount := coalesce((v_item ->> 'allocated_amount')::bigint, 0);
        IF v_item_type NOT IN ('so', 'po') OR v_item_ref < 1 THEN
            RAISE EXCEPTION 'Dòng phân bổ thanh toán không hợp lệ (ref_type %, ref_id %).', v_item_type, v_item_ref;
        END IF;
        IF (v_item_type = 'so' AND NOT EXISTS (SELECT 1 FROM public.sales_orders so WHERE so.id = v_item_ref))
           OR (v_item_type = 'po' AND NOT EXISTS (SELECT 1 FROM public.purchase_orders po WHERE po.id = v_item_ref)) THEN
            RAISE EXCEPTION 'Không tìm thấy chứng từ % id=% của dòng phân bổ trên Cloud.', v_item_type, v_item_ref;
        END IF;
        INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
        VALUES (v_id, v_item_type, v_item_ref, GREATEST(v_item_amount, 0::bigint))
        ON CONFLICT (payment_id, ref_type, ref_id) DO UPDATE SET allocated_amount = EXCLUDED.allocated_amount;
    END LOOP;

    RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
END
$$;

CREATE OR REPLACE FUNCTION public.void_payment_record_rpc(p_payment_id bigint, p_reason text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_status pg_catalog.text;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền hủy chứng từ thanh toán (void).');
    END IF;
    IF p_payment_id IS NULL OR p_payment_id < 1 THEN
        RAISE EXCEPTION 'Mã chứng từ thanh toán Cloud (payment_id) không hợp lệ.';
    END IF;
    SELECT pr.status INTO v_status FROM public.payment_records pr WHERE pr.id = p_payment_id FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy chứng từ thanh toán id=% trên Cloud.', p_payment_id;
    END IF;
    IF pg_catalog.lower(pg_catalog.btrim(coalesce(v_status, ''))) = 'voided' THEN
        RETURN pg_catalog.json_build_object('payment_id', p_payment_id, 'id', p_payment_id, 'changed', false);
    END IF;
    UPDATE public.payment_records
       SET status = 'voided', void_reason = pg_catalog.btrim(coalesce(p_reason, '')),
           voided_by = public.app_user_name(), voided_at = public.app_utc_text(public.app_now())
     WHERE id = p_payment_id;
    RETURN pg_catalog.json_build_object('payment_id', p_payment_id, 'id', p_payment_id, 'changed', true);
END
$$;

REVOKE ALL ON FUNCTION
    public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text, text, text,
                                     text, jsonb),
    public.void_payment_record_rpc(bigint, text)
    FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION
    public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text, text, text,
                                     text, jsonb),
    public.void_payment_record_rpc(bigint, text)
    TO authenticated;

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
