-- Two writes that were decided by comparing two machines' clocks.
--
-- An item's cost group. A batch replaced the stored cost only when the cost
-- stamp it sent was later than the stored one: an installation whose clock
-- ran ten seconds or two hours behind lost the cost its user set, and one
-- whose clock ran ahead kept winning with a stamp no later edit could pass.
-- Now a batch sends, beside its cost, the stamp of the version its change
-- was made on (`cost_base_updated_at`): the cost goes in when the stored one
-- is still that version (or none is stored), and the cloud's stays when
-- another user changed it since, whatever the stamps say of each other. A
-- batch without the key (an installation of before) is judged as before.
--
-- A voucher's number. A voucher is numbered by its id, and one recorded
-- where the cloud could not be reached is printed with the installation's
-- own proposed number ("PT-7 (số tạm)"). The cloud gave it the next id of
-- its own, so the paper named another voucher. Now the recording procedure
-- takes the proposed number (`p_proposed_id`) and keeps it when no voucher
-- of any kind holds it, else gives the next free one; every other insert
-- (the older procedure, a fixture) skips a number a kept proposal holds.

CREATE OR REPLACE FUNCTION public.app_catalog_cost_sent_newer(p_item jsonb, p_stored_stamp text) RETURNS boolean
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_sent pg_catalog.timestamptz;
    v_stored pg_catalog.timestamptz;
    v_base pg_catalog.timestamptz;
BEGIN
    IF NOT (p_item ? 'cost_price') OR pg_catalog.jsonb_typeof(p_item -> 'cost_price') = 'null' THEN
        RETURN false;
    END IF;
    v_sent := public.app_cost_stamp_time(p_item ->> 'cost_updated_at');
    IF v_sent IS NULL THEN
        RETURN false;
    END IF;
    v_stored := public.app_stored_cost_stamp_time(p_stored_stamp);
    IF p_item ? 'cost_base_updated_at' THEN
        IF v_stored IS NULL THEN
            RETURN true;
        END IF;
        v_base := public.app_cost_stamp_time(p_item ->> 'cost_base_updated_at');
        RETURN v_base IS NOT NULL AND v_base = v_stored;
    END IF;
    v_sent := least(v_sent, public.app_now());
    RETURN v_stored IS NULL OR v_sent > v_stored;
END
$$;
REVOKE ALL ON FUNCTION public.app_catalog_cost_sent_newer(jsonb, text) FROM PUBLIC, anon, authenticated;

-- The next voucher id no voucher holds: the identity's own sequence, past
-- the numbers kept proposals took.
CREATE OR REPLACE FUNCTION public.app_next_free_payment_id() RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_id bigint;
BEGIN
    LOOP
        v_id := pg_catalog.nextval(pg_catalog.pg_get_serial_sequence('public.payment_records', 'id')::pg_catalog.regclass);
        EXIT WHEN NOT EXISTS (SELECT 1 FROM public.payment_records pr WHERE pr.id = v_id);
    END LOOP;
    RETURN v_id;
END
$$;
REVOKE ALL ON FUNCTION public.app_next_free_payment_id() FROM PUBLIC, anon, authenticated;

-- An insert whose id (its own or the identity's) a voucher holds takes the
-- next free one instead of failing.
CREATE OR REPLACE FUNCTION public.app_payment_id_free() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.id IS NULL OR EXISTS (SELECT 1 FROM public.payment_records pr WHERE pr.id = NEW.id) THEN
        NEW.id := public.app_next_free_payment_id();
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_payment_id_free() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_01_payment_id_free BEFORE INSERT ON public.payment_records
    FOR EACH ROW EXECUTE FUNCTION public.app_payment_id_free();

-- The body takes the proposed id; the rest of it is the one 250 wrote.
DROP FUNCTION public.app_record_payment_voucher_v2_body(text, text, bigint, text, bigint, text, bigint, text, text,
                                                         text, text, text, text, jsonb);
CREATE FUNCTION public.app_record_payment_voucher_v2_body(
    p_direction text,
    p_ref_type text,
    p_ref_id bigint,
    p_ref_code text,
    p_partner_id bigint,
    p_partner_name text,
    p_amount bigint,
    p_payment_date text,
    p_method text,
    p_bank_ref text,
    p_expense_category text,
    p_note text,
    p_event_id text,
    p_allocations jsonb,
    p_proposed_id bigint)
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
    v_new_id bigint;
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
    IF p_proposed_id IS NOT NULL AND p_proposed_id < 1 THEN
        RAISE EXCEPTION 'Số chứng từ đề xuất (p_proposed_id) không hợp lệ.';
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

    -- The proposed number when it is free; the trigger gives the next free
    -- one when a voucher holds it. Two calls proposing one number at once:
    -- the second meets the first's key and takes the next free one.
    v_new_id := coalesce(p_proposed_id, public.app_next_free_payment_id());
    LOOP
        BEGIN
            INSERT INTO public.payment_records (
                id, direction, ref_type, ref_id, ledger_direction, ledger_ref_type, ref_code, partner_id,
                partner_name, amount, payment_date, method, bank_ref, expense_category, note, confirmed_by,
                status, event_id, created_by)
            VALUES (
                v_new_id, v_direction, v_ref_type, v_ref_id, v_direction, v_ref_type,
                pg_catalog.btrim(coalesce(p_ref_code, '')),
                p_partner_id, pg_catalog.btrim(coalesce(p_partner_name, '')), p_amount,
                pg_catalog.btrim(coalesce(p_payment_date, '')), v_method, pg_catalog.btrim(coalesce(p_bank_ref, '')),
                pg_catalog.btrim(coalesce(p_expense_category, '')), pg_catalog.btrim(coalesce(p_note, '')),
                public.app_user_name(), 'posted', v_event, auth.uid())
            ON CONFLICT (event_id) WHERE event_id <> '' DO NOTHING
            RETURNING id INTO v_id;
            EXIT;
        EXCEPTION WHEN unique_violation THEN
            v_new_id := public.app_next_free_payment_id();
        END;
    END LOOP;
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
REVOKE ALL ON FUNCTION public.app_record_payment_voucher_v2_body(text, text, bigint, text, bigint, text, bigint, text,
                                                                 text, text, text, text, text, jsonb, bigint)
    FROM PUBLIC, anon, authenticated;

-- The front as 350 left it, with the proposed number last (a caller that
-- sends none is numbered as before).
DROP FUNCTION public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text,
                                                text, text, text, jsonb);
CREATE FUNCTION public.record_payment_voucher_v2(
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
    p_allocations jsonb DEFAULT '[]'::jsonb,
    p_proposed_id bigint DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_allocations,
        'Một chứng từ thu/chi chỉ gửi được tối đa %2$s dòng phân bổ lên Cloud; chứng từ này có %1$s dòng.', 200);
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_lock_voucher_orders(p_ref_type, p_ref_id, p_allocations);
    END IF;
    RETURN public.app_record_payment_voucher_v2_body(
        p_direction, p_ref_type, p_ref_id, p_ref_code, p_partner_id, p_partner_name, p_amount, p_payment_date,
        p_method, p_bank_ref, p_expense_category, p_note, p_event_id, p_allocations, p_proposed_id);
END
$$;
REVOKE ALL ON FUNCTION public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text,
                                                        text, text, text, text, jsonb, bigint)
    FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text,
                                                           text, text, text, text, jsonb, bigint)
    TO authenticated;
