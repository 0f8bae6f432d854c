-- The single-action procedures. Each runs as the owner with an empty search
-- path and every name qualified; it checks the caller's role before anything
-- else (42501), refuses bad arguments in Vietnamese (P0001), lets a Sales
-- user act only on rows it may read, and answers JSON.

CREATE OR REPLACE FUNCTION public.app_refuse_role(p_message text) RETURNS void
LANGUAGE plpgsql
SET search_path = ''
AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = p_message;
END
$$;

-- Paid amount, deposit paid and deposit status of one sales order, from the
-- posted customer payments allocated to it less the direct refunds on it.
CREATE OR REPLACE FUNCTION public.app_refresh_sales_order_payment(p_so_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_paid bigint;
    v_tolerance bigint;
    v_so public.sales_orders%ROWTYPE;
    v_deposit_paid bigint;
    v_status text;
BEGIN
    SELECT * INTO v_so FROM public.sales_orders WHERE id = p_so_id;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    SELECT coalesce(sum(pa.allocated_amount), 0) INTO v_paid
      FROM public.payment_allocations pa
      JOIN public.payment_records pr ON pr.id = pa.payment_id
     WHERE lower(btrim(pa.ref_type)) = 'so' AND pa.ref_id = p_so_id
       AND lower(btrim(pr.direction)) = 'ar'
       AND lower(btrim(pr.status)) <> 'voided'
       AND lower(btrim(pr.method)) NOT IN ('offset', 'cn_offset');
    v_paid := v_paid - (SELECT coalesce(sum(pr.amount), 0)
                          FROM public.payment_records pr
                         WHERE lower(btrim(pr.direction)) = 'ar_refund'
                           AND lower(btrim(pr.ref_type)) = 'so' AND pr.ref_id = p_so_id
                           AND lower(btrim(pr.status)) <> 'voided'
                           AND lower(btrim(pr.method)) NOT IN ('offset', 'cn_offset'));
    v_paid := greatest(v_paid, 0);
    SELECT cs.bank_fee_tolerance_vnd INTO v_tolerance FROM public.company_settings cs WHERE cs.id = 1;
    v_tolerance := greatest(coalesce(v_tolerance, 50000), 0);

    IF v_so.deposit_required < 1 THEN
        v_deposit_paid := 0;
        v_status := 'not_required';
    ELSE
        v_deposit_paid := least(v_paid, v_so.deposit_required);
        IF v_deposit_paid + v_tolerance >= v_so.deposit_required THEN
            v_status := 'paid';
        ELSIF btrim(v_so.credit_override_by) <> '' THEN
            v_status := 'overridden';
        ELSIF v_paid < 1 THEN
            v_status := 'unpaid';
        ELSE
            v_status := 'partial';
        END IF;
    END IF;
    UPDATE public.sales_orders
       SET paid_amount = v_paid, deposit_paid = v_deposit_paid, deposit_status = v_status
     WHERE id = p_so_id;
END
$$;

CREATE OR REPLACE FUNCTION public.app_refresh_purchase_order_payment(p_po_id bigint) RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = ''
AS $$
    UPDATE public.purchase_orders po
       SET ap_paid_amount = (
           SELECT coalesce(sum(pa.allocated_amount), 0)
             FROM public.payment_allocations pa
             JOIN public.payment_records pr ON pr.id = pa.payment_id
            WHERE lower(btrim(pa.ref_type)) = 'po' AND pa.ref_id = p_po_id
              AND lower(btrim(pr.direction)) = 'ap'
              AND lower(btrim(pr.status)) <> 'voided'
              AND lower(btrim(pr.method)) NOT IN ('offset', 'cn_offset'))
     WHERE po.id = p_po_id
$$;

CREATE OR REPLACE FUNCTION public.record_payment_record(
    p_direction text,
    p_ref_type text,
    p_ref_id bigint,
    p_amount bigint,
    p_payment_date text DEFAULT '',
    p_method text DEFAULT '',
    p_bank_ref text DEFAULT '',
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_direction text := lower(btrim(coalesce(p_direction, '')));
    v_ref_type text := lower(btrim(coalesce(p_ref_type, '')));
    v_event text := nullif(btrim(coalesce(p_event_id, '')), '');
    v_method text := coalesce(nullif(btrim(coalesce(p_method, '')), ''), 'bank_transfer');
    v_id bigint;
    v_code text;
    v_partner_id bigint;
    v_partner_name text;
BEGIN
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.');
    END IF;
    IF p_ref_id IS NULL OR p_ref_id <= 0 THEN
        RAISE EXCEPTION 'Mã chứng từ tham chiếu (ref_id) không hợp lệ.';
    END IF;
    IF p_amount IS NULL OR p_amount <= 0 THEN
        RAISE EXCEPTION 'Số tiền thanh toán phải lớn hơn 0.';
    END IF;
    IF v_direction NOT IN ('ar', 'ap') THEN
        RAISE EXCEPTION 'Loại thanh toán không hợp lệ: % (chỉ hỗ trợ ar, ap).', v_direction;
    END IF;
    IF v_ref_type = '' THEN
        v_ref_type := CASE v_direction WHEN 'ar' THEN 'so' ELSE 'po' END;
    END IF;
    IF (v_direction = 'ar' AND v_ref_type <> 'so') OR (v_direction = 'ap' AND v_ref_type <> 'po') THEN
        RAISE EXCEPTION 'Loại chứng từ % không khớp với loại thanh toán %.', v_ref_type, v_direction;
    END IF;

    -- The document is locked first, so two payments on it are booked one
    -- after the other and each recompute sees the other's allocation.
    IF v_ref_type = 'so' THEN
        SELECT so.so_code, so.customer_id, so.customer_name INTO v_code, v_partner_id, v_partner_name
          FROM public.sales_orders so WHERE so.id = p_ref_id FOR UPDATE;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_ref_id;
        END IF;
    ELSE
        SELECT po.po_code, po.supplier_id, po.supplier_name INTO v_code, v_partner_id, v_partner_name
          FROM public.purchase_orders po WHERE po.id = p_ref_id FOR UPDATE;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'Không tìm thấy đơn mua hàng id=% trên Cloud.', p_ref_id;
        END IF;
    END IF;

    -- A repeated event (a retry after a lost reply) answers the first payment.
    IF v_event IS NOT NULL THEN
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        IF FOUND THEN
            RETURN json_build_object('payment_id', v_id, 'id', v_id);
        END IF;
    END IF;

    INSERT INTO public.payment_records (
        direction, ref_type, ref_id, ledger_direction, ledger_ref_type, ref_code, partner_id,
        partner_name, amount, payment_date, method, bank_ref, note, confirmed_by, status,
        event_id, created_by)
    VALUES (
        v_direction, v_ref_type, p_ref_id, v_direction, v_ref_type, coalesce(v_code, ''),
        v_partner_id, coalesce(v_partner_name, ''), p_amount, btrim(coalesce(p_payment_date, '')),
        v_method, btrim(coalesce(p_bank_ref, '')), btrim(coalesce(p_note, '')),
        public.app_user_name(), 'posted', v_event, auth.uid())
    ON CONFLICT (event_id) WHERE event_id <> '' DO NOTHING
    RETURNING id INTO v_id;
    IF v_id IS NULL THEN
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        RETURN json_build_object('payment_id', v_id, 'id', v_id);
    END IF;

    INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
    VALUES (v_id, v_ref_type, p_ref_id, p_amount);

    IF v_ref_type = 'so' THEN
        PERFORM public.app_refresh_sales_order_payment(p_ref_id);
    ELSE
        PERFORM public.app_refresh_purchase_order_payment(p_ref_id);
    END IF;
    RETURN json_build_object('payment_id', v_id, 'id', v_id);
END
$$;

CREATE OR REPLACE FUNCTION public.release_sales_order_reservation(
    p_so_id bigint,
    p_cancel_so boolean DEFAULT false,
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_event text := nullif(btrim(coalesce(p_event_id, '')), '');
    v_so public.sales_orders%ROWTYPE;
    v_line record;
    v_stock double precision;
    v_lines integer := 0;
    v_qty double precision := 0;
    v_actor text;
BEGIN
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền giải phóng giữ chỗ tồn kho.');
    END IF;
    IF p_so_id IS NULL OR p_so_id <= 0 THEN
        RAISE EXCEPTION 'Mã đơn hàng (so_id) không hợp lệ.';
    END IF;
    SELECT * INTO v_so FROM public.sales_orders so WHERE so.id = p_so_id FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_so_id;
    END IF;

    -- The order is locked, so a retry of the same event waits for the first
    -- and then finds its movements.
    IF v_event IS NOT NULL AND EXISTS (
            SELECT 1 FROM public.inventory_movements m
             WHERE m.event_id = v_event AND m.movement_type = 'quote_release') THEN
        RETURN json_build_object('so_id', v_so.id, 'status', v_so.status,
                                 'released_lines', 0, 'released_qty', 0, 'idempotent', true);
    END IF;

    SELECT p.email INTO v_actor FROM public.user_profiles p WHERE p.id = auth.uid();
    FOR v_line IN
        SELECT * FROM public.sales_order_items i
         WHERE i.so_id = p_so_id AND i.reserved_qty > 0
         ORDER BY i.id
           FOR UPDATE
    LOOP
        v_stock := 0;
        IF v_line.catalog_item_id IS NOT NULL THEN
            UPDATE public.catalog_items c
               SET reserved_qty = greatest(c.reserved_qty - v_line.reserved_qty, 0)
             WHERE c.id = v_line.catalog_item_id
            RETURNING c.stock_qty INTO v_stock;
        END IF;
        INSERT INTO public.inventory_movements (
            catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after,
            reference_code, note, actor_email, event_id, created_by)
        VALUES (
            v_line.catalog_item_id, v_line.sku, v_line.item_name, 'quote_release',
            v_line.reserved_qty, coalesce(v_stock, 0), v_so.so_code,
            btrim(coalesce(p_note, '')), coalesce(v_actor, ''), v_event, auth.uid());
        UPDATE public.sales_order_items i SET reserved_qty = 0 WHERE i.id = v_line.id;
        v_lines := v_lines + 1;
        v_qty := v_qty + v_line.reserved_qty;
    END LOOP;

    UPDATE public.sales_orders so
       SET reservation_expires_at = '',
           status = CASE WHEN coalesce(p_cancel_so, false) THEN 'cancelled' ELSE so.status END
     WHERE so.id = p_so_id
    RETURNING so.status INTO v_so.status;
    RETURN json_build_object('so_id', v_so.id, 'status', v_so.status,
                             'released_lines', v_lines, 'released_qty', v_qty, 'idempotent', false);
END
$$;

CREATE OR REPLACE FUNCTION public.set_sales_order_credit_override(p_so_id bigint, p_reason text)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_reason text := btrim(coalesce(p_reason, ''));
    v_by text;
    v_status text;
BEGIN
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ công nợ / tiền cọc.');
    END IF;
    IF p_so_id IS NULL OR p_so_id <= 0 THEN
        RAISE EXCEPTION 'Mã đơn hàng (so_id) không hợp lệ.';
    END IF;
    IF v_reason = '' THEN
        RAISE EXCEPTION 'Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc.';
    END IF;
    v_by := public.app_user_name();
    UPDATE public.sales_orders so
       SET credit_override_by = v_by,
           credit_override_reason = v_reason,
           deposit_status = CASE WHEN so.deposit_status = 'paid' THEN 'paid' ELSE 'overridden' END
     WHERE so.id = p_so_id
    RETURNING so.deposit_status INTO v_status;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_so_id;
    END IF;
    RETURN json_build_object('so_id', p_so_id, 'deposit_status', v_status,
                             'credit_override_by', v_by);
END
$$;

-- The pricing policy a Sales submission must pass: no line below its floor
-- after its share of the discount, every line costed, the discount within
-- the Sales limit and the margin at least the minimum. Returns the reasons.
CREATE OR REPLACE FUNCTION public.app_quote_policy_reasons(p_quote_id bigint) RETURNS text[]
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_quote public.quotes%ROWTYPE;
    v_settings public.company_settings%ROWTYPE;
    v_subtotal numeric := 0;
    v_cost numeric := 0;
    v_discount numeric;
    v_net numeric;
    v_margin numeric;
    v_effective numeric;
    v_line record;
    v_share numeric;
    v_label text;
    v_reasons text[] := ARRAY[]::text[];
    v_missing text[] := ARRAY[]::text[];
BEGIN
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id;
    SELECT * INTO v_settings FROM public.company_settings cs WHERE cs.id = 1;
    SELECT coalesce(sum(round(i.unit_price * i.quantity::numeric)), 0),
           coalesce(sum(round(i.cost_price * i.quantity::numeric)), 0)
      INTO v_subtotal, v_cost
      FROM public.quote_items i WHERE i.quote_id = p_quote_id;
    IF lower(btrim(v_quote.discount_type)) = 'amount' THEN
        v_discount := greatest(v_quote.discount_value, 0);
    ELSE
        v_discount := round(v_subtotal * least(greatest(v_quote.discount_value, 0), 100) / 100.0);
    END IF;
    v_discount := least(greatest(v_discount, 0), greatest(v_subtotal, 0));
    v_net := v_subtotal - v_discount;

    FOR v_line IN
        SELECT row_number() OVER (ORDER BY i.sort_order, i.id) AS n, i.*
          FROM public.quote_items i WHERE i.quote_id = p_quote_id
         ORDER BY i.sort_order, i.id
    LOOP
        v_label := coalesce(nullif(btrim(v_line.item_name), ''), nullif(btrim(v_line.sku), ''),
                            'Dòng ' || v_line.n);
        IF v_line.floor_price > 0 AND v_line.quantity > 0 THEN
            v_share := CASE WHEN v_subtotal > 0
                            THEN round(v_discount * round(v_line.unit_price * v_line.quantity::numeric)
                                       / v_subtotal)
                            ELSE 0 END;
            IF round(v_line.unit_price * v_line.quantity::numeric) - v_share
               < round(v_line.floor_price * v_line.quantity::numeric) THEN
                v_reasons := v_reasons || format(
                    'Dòng #%s: "%s" có giá net sau CK (%s đ) thấp hơn giá sàn (%s đ)',
                    v_line.n, v_label,
                    floor((round(v_line.unit_price * v_line.quantity::numeric) - v_share)
                          / v_line.quantity::numeric),
                    v_line.floor_price);
            END IF;
        END IF;
        IF v_line.quantity > 1e-9 AND v_line.cost_price < 1 THEN
            v_missing := v_missing || format(
                'Dòng #%s: "%s" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt',
                v_line.n, v_label);
        END IF;
    END LOOP;

    IF coalesce(v_settings.sales_max_discount_pct, 0) > 0 AND v_subtotal > 0 THEN
        v_effective := v_discount / v_subtotal * 100;
        IF v_effective > v_settings.sales_max_discount_pct + 1e-6 THEN
            v_reasons := v_reasons || format('Chiết khấu thực tế (%s%%) vượt trần cho phép (%s%%)',
                                             to_char(v_effective, 'FM990.00'),
                                             to_char(v_settings.sales_max_discount_pct, 'FM990.00'));
        END IF;
    END IF;
    IF coalesce(v_settings.min_margin_pct, 0) > 0 AND v_cost > 0 THEN
        v_margin := CASE WHEN v_net > 0 THEN (v_net - v_cost) / v_net * 100 ELSE -100 END;
        IF v_settings.min_margin_pct > v_margin + 1e-6 THEN
            v_reasons := v_reasons || format('Biên lợi nhuận gộp (%s%%) thấp hơn mức tối thiểu (%s%%)',
                                             to_char(v_margin, 'FM999990.00'),
                                             to_char(v_settings.min_margin_pct, 'FM990.00'));
        END IF;
    END IF;
    RETURN v_reasons || v_missing;
END
$$;

CREATE OR REPLACE FUNCTION public.submit_or_approve_quote(
    p_quote_id bigint,
    p_action text DEFAULT 'submit',
    p_lost_reason text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_role text := coalesce(public.app_role(), '');
    v_action text := coalesce(nullif(lower(btrim(coalesce(p_action, ''))), ''), 'submit');
    v_reason text := btrim(coalesce(p_lost_reason, ''));
    v_quote public.quotes%ROWTYPE;
    v_status text;
    v_reasons text[] := ARRAY[]::text[];
    v_needs boolean := false;
BEGIN
    IF v_action = 'approve' THEN
        IF v_role NOT IN ('admin', 'manager') THEN
            PERFORM public.app_refuse_role(
                'Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ biên lợi nhuận báo giá.');
        END IF;
    ELSIF v_role NOT IN ('admin', 'manager', 'sales') THEN
        PERFORM public.app_refuse_role(
            'Tài khoản hiện tại không có quyền thực hiện thao tác trên báo giá.');
    END IF;
    IF v_action NOT IN ('submit', 'approve', 'reject', 'return_draft') THEN
        RAISE EXCEPTION 'Thao tác báo giá không hợp lệ: %.', v_action;
    END IF;
    IF p_quote_id IS NULL OR p_quote_id <= 0 THEN
        RAISE EXCEPTION 'Mã báo giá (quote_id) không hợp lệ.';
    END IF;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
    END IF;
    v_status := lower(btrim(v_quote.status));

    IF v_action = 'submit' THEN
        IF v_status = 'sent' THEN
            RETURN json_build_object('quote_id', v_quote.id, 'status', 'sent',
                                     'needs_approval', false, 'reasons', '[]'::json);
        END IF;
        IF v_role = 'sales' THEN
            v_reasons := public.app_quote_policy_reasons(v_quote.id);
        END IF;
        v_needs := cardinality(v_reasons) > 0;
        v_status := CASE WHEN v_needs THEN 'pending_approval' ELSE 'sent' END;
        UPDATE public.quotes q
           SET status = v_status,
               internal_review_note = CASE WHEN v_needs
                                           THEN array_to_string(v_reasons, E'\n')
                                           ELSE q.internal_review_note END
         WHERE q.id = v_quote.id;
    ELSIF v_action = 'approve' THEN
        IF v_status = 'superseded' THEN
            RAISE EXCEPTION 'Báo giá đã có phiên bản mới hơn, không thể duyệt phiên bản này.';
        END IF;
        v_status := 'sent';
        UPDATE public.quotes q
           SET status = v_status,
               approved_by = public.app_user_name(),
               approved_at = to_char(public.app_now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
         WHERE q.id = v_quote.id;
    ELSIF v_action = 'reject' THEN
        v_status := 'rejected';
        UPDATE public.quotes q SET status = v_status, lost_reason = v_reason WHERE q.id = v_quote.id;
    ELSE
        v_status := 'draft';
        UPDATE public.quotes q
           SET status = v_status,
               internal_review_note = CASE WHEN v_reason <> '' THEN v_reason
                                           ELSE q.internal_review_note END
         WHERE q.id = v_quote.id;
    END IF;
    RETURN json_build_object('quote_id', v_quote.id, 'status', v_status,
                             'needs_approval', v_needs, 'reasons', to_json(v_reasons));
END
$$;

CREATE OR REPLACE FUNCTION public.get_server_utc_now() RETURNS json
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT to_json(public.app_utc_text(public.app_now()))
$$;
