-- Every function runs with the search path pg_catalog, pg_temp, and every
-- relation and type in its body is written with its schema.
--
-- An empty search path is not enough: PostgreSQL still looks up relation
-- and type names in the caller's temporary schema first unless pg_temp is
-- named in the path. A caller could shadow a type a definer function casts
-- to (a temporary domain named timestamptz whose check runs the caller's
-- own function) and have that function run as the owner. With pg_temp named
-- last, nothing of the caller's temporary schema comes before PostgreSQL's
-- own names. Trigger functions and the helpers that definer functions call
-- get the same path, since they run as the owner whenever a definer
-- function reaches them. The SQL keyword types (bigint, integer, boolean,
-- numeric, double precision, interval) always mean PostgreSQL's own; every
-- other type is written pg_catalog.<name>. The platform's auth.uid() sets
-- no path of its own and runs under its caller's, which now puts
-- pg_catalog before the temporary schema as well.
--
-- The bodies are those of the earlier files; the procedures also refuse a
-- locked or profile-less caller before anything else (public.app_require_active).

-- The clock and its text form.
CREATE OR REPLACE FUNCTION public.app_now() RETURNS timestamptz
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(
        nullif(pg_catalog.current_setting('app.clock_frozen_at', true), '')::pg_catalog.timestamptz,
        pg_catalog.now()
            + coalesce(nullif(pg_catalog.current_setting('app.clock_offset_ms', true), '')::bigint, 0)
              * interval '1 millisecond'
    )
$$;

CREATE OR REPLACE FUNCTION public.app_utc_text(p_at timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.to_char(p_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

-- Who is calling.
CREATE OR REPLACE FUNCTION public.app_role() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p.role FROM public.user_profiles p WHERE p.id = auth.uid() AND p.active
$$;

CREATE OR REPLACE FUNCTION public.app_is_active() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_role() IS NOT NULL
$$;

CREATE OR REPLACE FUNCTION public.app_user_name() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(
        (SELECT coalesce(nullif(pg_catalog.btrim(p.full_name), ''), p.email)
           FROM public.user_profiles p WHERE p.id = auth.uid()),
        '')
$$;

CREATE OR REPLACE FUNCTION public.app_may_listen() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_is_active()
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_quote(p_created_by uuid) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_created_by IS NULL OR p_created_by = auth.uid()
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_order(p_created_by uuid, p_quote_id bigint)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_created_by IS NULL
        OR p_created_by = auth.uid()
        OR (p_quote_id IS NOT NULL AND EXISTS (
                SELECT 1 FROM public.quotes q
                 WHERE q.id = p_quote_id
                   AND (q.created_by IS NULL OR q.created_by = auth.uid())))
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_order_id(p_so_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM public.sales_orders so
         WHERE so.id = p_so_id AND public.app_sales_sees_order(so.created_by, so.quote_id))
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_payment(p_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM public.payment_records pr
         WHERE pr.id = p_id
           AND pg_catalog.lower(coalesce(nullif(pg_catalog.btrim(pr.ledger_direction), ''), pr.direction))
               IN ('ar', 'ar_refund')
           AND ((pg_catalog.lower(coalesce(nullif(pg_catalog.btrim(pr.ledger_ref_type), ''), pr.ref_type)) = 'so'
                 AND public.app_sales_sees_order_id(pr.ref_id))
                OR EXISTS (SELECT 1 FROM public.payment_allocations pa
                            WHERE pa.payment_id = pr.id AND pg_catalog.lower(pa.ref_type) = 'so'
                              AND public.app_sales_sees_order_id(pa.ref_id))))
$$;

-- Triggers.
CREATE OR REPLACE FUNCTION public.app_profile_for_new_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO public.user_profiles (id, email, full_name, role, active)
    VALUES (NEW.id,
            coalesce(NEW.email, ''),
            coalesce(pg_catalog.btrim(NEW.raw_user_meta_data ->> 'full_name'), ''),
            'sales',
            false)
    ON CONFLICT (id) DO NOTHING;
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION public.app_stamp_row() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF coalesce(pg_catalog.current_setting('app.keep_client_timestamps', true), '') IN ('on', 'true', '1') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        NEW.created_at := public.app_now();
    ELSE
        NEW.created_at := OLD.created_at;
    END IF;
    NEW.updated_at := public.app_now();
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION public.app_keep_creator() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon')
       AND coalesce(pg_catalog.current_setting('app.portfolio_handover', true), '') = 'on' THEN
        RETURN NEW;
    END IF;
    NEW.created_by := OLD.created_by;
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION public.app_touch_parent() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    parent_table pg_catalog.text := TG_ARGV[0];
    parent_column pg_catalog.text := TG_ARGV[1];
    new_parent bigint;
    old_parent bigint;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        new_parent := (pg_catalog.to_jsonb(NEW) ->> parent_column)::bigint;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        old_parent := (pg_catalog.to_jsonb(OLD) ->> parent_column)::bigint;
    END IF;
    EXECUTE pg_catalog.format('UPDATE public.%I SET updated_at = public.app_now() '
                              'WHERE (id = $1 OR id = $2) AND updated_at IS DISTINCT FROM public.app_now()',
                              parent_table)
        USING new_parent, old_parent;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION public.app_refuse_column(p_column text, p_table text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION USING
        ERRCODE = '42501',
        MESSAGE = pg_catalog.format('permission denied for column %s of table %s', p_column, p_table);
END
$$;

CREATE OR REPLACE FUNCTION public.app_guard_profile_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    caller_role pg_catalog.text;
    is_self boolean;
    manages boolean;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    caller_role := public.app_role();
    is_self := OLD.id = auth.uid();
    manages := NOT is_self AND (caller_role = 'admin'
        OR (caller_role = 'manager' AND OLD.role IN ('sales', 'purchasing')));

    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    IF NEW.email IS DISTINCT FROM OLD.email THEN
        PERFORM public.app_refuse_column('email', TG_TABLE_NAME);
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role AND NOT (manages
            AND (caller_role = 'admin' OR NEW.role IN ('sales', 'purchasing'))) THEN
        PERFORM public.app_refuse_column('role', TG_TABLE_NAME);
    END IF;
    IF NEW.active IS DISTINCT FROM OLD.active AND NOT manages THEN
        PERFORM public.app_refuse_column('active', TG_TABLE_NAME);
    END IF;
    IF NEW.full_name IS DISTINCT FROM OLD.full_name AND NOT (manages OR is_self) THEN
        PERFORM public.app_refuse_column('full_name', TG_TABLE_NAME);
    END IF;
    IF NEW.phone IS DISTINCT FROM OLD.phone AND NOT (manages OR is_self) THEN
        PERFORM public.app_refuse_column('phone', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;

-- The quotation guard gets its new rules and its path in 120_sales_quote_values.sql.

CREATE OR REPLACE FUNCTION public.app_pulse() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- `changed` is the statement's transition table, which PostgreSQL finds
    -- before any schema.
    IF EXISTS (SELECT 1 FROM changed) THEN
        PERFORM realtime.send(
            pg_catalog.jsonb_build_object('table', TG_TABLE_NAME, 'at', public.app_utc_text(public.app_now())),
            'db_pulse', 'zarem:sync', true);
    END IF;
    RETURN NULL;
END
$$;

-- The procedures and their helpers.
CREATE OR REPLACE FUNCTION public.app_refuse_role(p_message text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = p_message;
END
$$;

-- The first step of every procedure: a locked account, or one whose profile
-- is gone, is refused with the same text whichever procedure it calls.
CREATE OR REPLACE FUNCTION public.app_require_active() RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF public.app_role() IS NULL THEN
        PERFORM public.app_refuse_role(
            'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.');
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_require_active() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_refresh_sales_order_payment(p_so_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_paid bigint;
    v_tolerance bigint;
    v_so public.sales_orders%ROWTYPE;
    v_deposit_paid bigint;
    v_status pg_catalog.text;
BEGIN
    SELECT * INTO v_so FROM public.sales_orders WHERE id = p_so_id;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0) INTO v_paid
      FROM public.payment_allocations pa
      JOIN public.payment_records pr ON pr.id = pa.payment_id
     WHERE pg_catalog.lower(pg_catalog.btrim(pa.ref_type)) = 'so' AND pa.ref_id = p_so_id
       AND pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ar'
       AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
       AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset');
    v_paid := v_paid - (SELECT coalesce(pg_catalog.sum(pr.amount), 0)
                          FROM public.payment_records pr
                         WHERE pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ar_refund'
                           AND pg_catalog.lower(pg_catalog.btrim(pr.ref_type)) = 'so' AND pr.ref_id = p_so_id
                           AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
                           AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset'));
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
        ELSIF pg_catalog.btrim(v_so.credit_override_by) <> '' THEN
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
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE public.purchase_orders po
       SET ap_paid_amount = (
           SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0)
             FROM public.payment_allocations pa
             JOIN public.payment_records pr ON pr.id = pa.payment_id
            WHERE pg_catalog.lower(pg_catalog.btrim(pa.ref_type)) = 'po' AND pa.ref_id = p_po_id
              AND pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ap'
              AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
              AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset'))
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
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_direction pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, '')));
    v_ref_type pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_ref_type, '')));
    v_event pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_event_id, '')), '');
    v_method pg_catalog.text := coalesce(nullif(pg_catalog.btrim(coalesce(p_method, '')), ''), 'bank_transfer');
    v_id bigint;
    v_code pg_catalog.text;
    v_partner_id bigint;
    v_partner_name pg_catalog.text;
BEGIN
    PERFORM public.app_require_active();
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

    IF v_event IS NOT NULL THEN
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        IF FOUND THEN
            RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
        END IF;
    END IF;

    INSERT INTO public.payment_records (
        direction, ref_type, ref_id, ledger_direction, ledger_ref_type, ref_code, partner_id,
        partner_name, amount, payment_date, method, bank_ref, note, confirmed_by, status,
        event_id, created_by)
    VALUES (
        v_direction, v_ref_type, p_ref_id, v_direction, v_ref_type, coalesce(v_code, ''),
        v_partner_id, coalesce(v_partner_name, ''), p_amount, pg_catalog.btrim(coalesce(p_payment_date, '')),
        v_method, pg_catalog.btrim(coalesce(p_bank_ref, '')), pg_catalog.btrim(coalesce(p_note, '')),
        public.app_user_name(), 'posted', v_event, auth.uid())
    ON CONFLICT (event_id) WHERE event_id <> '' DO NOTHING
    RETURNING id INTO v_id;
    IF v_id IS NULL THEN
        SELECT pr.id INTO v_id FROM public.payment_records pr WHERE pr.event_id = v_event;
        RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
    END IF;

    INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
    VALUES (v_id, v_ref_type, p_ref_id, p_amount);

    IF v_ref_type = 'so' THEN
        PERFORM public.app_refresh_sales_order_payment(p_ref_id);
    ELSE
        PERFORM public.app_refresh_purchase_order_payment(p_ref_id);
    END IF;
    RETURN pg_catalog.json_build_object('payment_id', v_id, 'id', v_id);
END
$$;

CREATE OR REPLACE FUNCTION public.release_sales_order_reservation(
    p_so_id bigint,
    p_cancel_so boolean DEFAULT false,
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_event pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_event_id, '')), '');
    v_so public.sales_orders%ROWTYPE;
    v_line public.sales_order_items%ROWTYPE;
    v_stock double precision;
    v_lines integer := 0;
    v_qty double precision := 0;
    v_actor pg_catalog.text;
BEGIN
    PERFORM public.app_require_active();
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

    IF v_event IS NOT NULL AND EXISTS (
            SELECT 1 FROM public.inventory_movements m
             WHERE m.event_id = v_event AND m.movement_type = 'quote_release') THEN
        RETURN pg_catalog.json_build_object('so_id', v_so.id, 'status', v_so.status,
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
            pg_catalog.btrim(coalesce(p_note, '')), coalesce(v_actor, ''), v_event, auth.uid());
        UPDATE public.sales_order_items i SET reserved_qty = 0 WHERE i.id = v_line.id;
        v_lines := v_lines + 1;
        v_qty := v_qty + v_line.reserved_qty;
    END LOOP;

    UPDATE public.sales_orders so
       SET reservation_expires_at = '',
           status = CASE WHEN coalesce(p_cancel_so, false) THEN 'cancelled' ELSE so.status END
     WHERE so.id = p_so_id
    RETURNING so.status INTO v_so.status;
    RETURN pg_catalog.json_build_object('so_id', v_so.id, 'status', v_so.status,
                                        'released_lines', v_lines, 'released_qty', v_qty, 'idempotent', false);
END
$$;

CREATE OR REPLACE FUNCTION public.set_sales_order_credit_override(p_so_id bigint, p_reason text)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_reason pg_catalog.text := pg_catalog.btrim(coalesce(p_reason, ''));
    v_by pg_catalog.text;
    v_status pg_catalog.text;
BEGIN
    PERFORM public.app_require_active();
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
    RETURN pg_catalog.json_build_object('so_id', p_so_id, 'deposit_status', v_status,
                                        'credit_override_by', v_by);
END
$$;

CREATE OR REPLACE FUNCTION public.app_quote_policy_reasons(p_quote_id bigint) RETURNS text[]
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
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
    v_line pg_catalog.record;
    v_share numeric;
    v_label pg_catalog.text;
    v_reasons pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
    v_missing pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
BEGIN
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id;
    SELECT * INTO v_settings FROM public.company_settings cs WHERE cs.id = 1;
    SELECT coalesce(pg_catalog.sum(pg_catalog.round(i.unit_price * i.quantity::numeric)), 0),
           coalesce(pg_catalog.sum(pg_catalog.round(i.cost_price * i.quantity::numeric)), 0)
      INTO v_subtotal, v_cost
      FROM public.quote_items i WHERE i.quote_id = p_quote_id;
    IF pg_catalog.lower(pg_catalog.btrim(v_quote.discount_type)) = 'amount' THEN
        v_discount := greatest(v_quote.discount_value, 0);
    ELSE
        v_discount := pg_catalog.round(v_subtotal * least(greatest(v_quote.discount_value, 0), 100) / 100.0);
    END IF;
    v_discount := least(greatest(v_discount, 0), greatest(v_subtotal, 0));
    v_net := v_subtotal - v_discount;

    FOR v_line IN
        SELECT pg_catalog.row_number() OVER (ORDER BY i.sort_order, i.id) AS n, i.*
          FROM public.quote_items i WHERE i.quote_id = p_quote_id
         ORDER BY i.sort_order, i.id
    LOOP
        v_label := coalesce(nullif(pg_catalog.btrim(v_line.item_name), ''), nullif(pg_catalog.btrim(v_line.sku), ''),
                            'Dòng ' || v_line.n);
        IF v_line.floor_price > 0 AND v_line.quantity > 0 THEN
            v_share := CASE WHEN v_subtotal > 0
                            THEN pg_catalog.round(v_discount
                                                  * pg_catalog.round(v_line.unit_price * v_line.quantity::numeric)
                                                  / v_subtotal)
                            ELSE 0 END;
            IF pg_catalog.round(v_line.unit_price * v_line.quantity::numeric) - v_share
               < pg_catalog.round(v_line.floor_price * v_line.quantity::numeric) THEN
                v_reasons := v_reasons || pg_catalog.format(
                    'Dòng #%s: "%s" có giá net sau CK (%s đ) thấp hơn giá sàn (%s đ)',
                    v_line.n, v_label,
                    pg_catalog.floor((pg_catalog.round(v_line.unit_price * v_line.quantity::numeric) - v_share)
                                     / v_line.quantity::numeric),
                    v_line.floor_price);
            END IF;
        END IF;
        IF v_line.quantity > 1e-9 AND v_line.cost_price < 1 THEN
            v_missing := v_missing || pg_catalog.format(
                'Dòng #%s: "%s" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt',
                v_line.n, v_label);
        END IF;
    END LOOP;

    IF coalesce(v_settings.sales_max_discount_pct, 0) > 0 AND v_subtotal > 0 THEN
        v_effective := v_discount / v_subtotal * 100;
        IF v_effective > v_settings.sales_max_discount_pct + 1e-6 THEN
            v_reasons := v_reasons || pg_catalog.format(
                'Chiết khấu thực tế (%s%%) vượt trần cho phép (%s%%)',
                pg_catalog.to_char(v_effective, 'FM990.00'),
                pg_catalog.to_char(v_settings.sales_max_discount_pct, 'FM990.00'));
        END IF;
    END IF;
    IF coalesce(v_settings.min_margin_pct, 0) > 0 AND v_cost > 0 THEN
        v_margin := CASE WHEN v_net > 0 THEN (v_net - v_cost) / v_net * 100 ELSE -100 END;
        IF v_settings.min_margin_pct > v_margin + 1e-6 THEN
            v_reasons := v_reasons || pg_catalog.format(
                'Biên lợi nhuận gộp (%s%%) thấp hơn mức tối thiểu (%s%%)',
                pg_catalog.to_char(v_margin, 'FM999990.00'),
                pg_catalog.to_char(v_settings.min_margin_pct, 'FM990.00'));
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
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_action pg_catalog.text := coalesce(nullif(pg_catalog.lower(pg_catalog.btrim(coalesce(p_action, ''))), ''),
                                         'submit');
    v_reason pg_catalog.text := pg_catalog.btrim(coalesce(p_lost_reason, ''));
    v_quote public.quotes%ROWTYPE;
    v_status pg_catalog.text;
    v_reasons pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
    v_needs boolean := false;
BEGIN
    PERFORM public.app_require_active();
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
    v_status := pg_catalog.lower(pg_catalog.btrim(v_quote.status));

    IF v_action = 'submit' THEN
        IF v_status = 'sent' THEN
            RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'sent',
                                                'needs_approval', false, 'reasons', '[]'::pg_catalog.json);
        END IF;
        IF v_role = 'sales' THEN
            v_reasons := public.app_quote_policy_reasons(v_quote.id);
        END IF;
        v_needs := pg_catalog.cardinality(v_reasons) > 0;
        v_status := CASE WHEN v_needs THEN 'pending_approval' ELSE 'sent' END;
        UPDATE public.quotes q
           SET status = v_status,
               internal_review_note = CASE WHEN v_needs
                                           THEN pg_catalog.array_to_string(v_reasons, E'\n')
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
               approved_at = pg_catalog.to_char(public.app_now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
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
    RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', v_status,
                                        'needs_approval', v_needs, 'reasons', pg_catalog.to_json(v_reasons));
END
$$;

-- The server's time, for the signed-in accounts that may work: a locked
-- account learns nothing from the project, not even its clock.
CREATE OR REPLACE FUNCTION public.get_server_utc_now() RETURNS json
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    RETURN pg_catalog.to_json(public.app_utc_text(public.app_now()));
END
$$;

CREATE OR REPLACE FUNCTION public.reassign_sales_portfolio_rpc(
    p_from_user_id text,
    p_to_user_id text,
    p_to_user_name text DEFAULT '',
    p_include_open_docs boolean DEFAULT true)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_from pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_from_user_id, '')));
    v_to_text pg_catalog.text := pg_catalog.btrim(coalesce(p_to_user_id, ''));
    v_to pg_catalog.uuid;
    v_to_name pg_catalog.text := pg_catalog.btrim(coalesce(p_to_user_name, ''));
    v_to_profile public.user_profiles%ROWTYPE;
    v_old_name pg_catalog.text;
    v_customers bigint := 0;
    v_quotes bigint := 0;
    v_orders bigint := 0;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager') THEN
        PERFORM public.app_refuse_role('Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales.');
    END IF;
    IF v_from = '' OR v_to_text = '' THEN
        RAISE EXCEPTION 'Vui lòng chọn đầy đủ nhân viên bàn giao và nhân viên tiếp nhận.';
    END IF;
    IF v_from = pg_catalog.lower(v_to_text) THEN
        RAISE EXCEPTION 'Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.';
    END IF;
    BEGIN
        v_to := v_to_text::pg_catalog.uuid;
    EXCEPTION WHEN invalid_text_representation THEN
        RAISE EXCEPTION 'Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud.';
    END;
    SELECT * INTO v_to_profile FROM public.user_profiles p WHERE p.id = v_to;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud.';
    END IF;
    IF NOT v_to_profile.active THEN
        RAISE EXCEPTION 'Không thể bàn giao cho nhân viên đã bị khóa tài khoản (không còn hoạt động).';
    END IF;
    IF v_to_name = '' THEN
        v_to_name := coalesce(nullif(pg_catalog.btrim(v_to_profile.full_name), ''), v_to_profile.email);
    END IF;

    v_old_name := coalesce(
        (SELECT nullif(pg_catalog.btrim(p.full_name), '') FROM public.user_profiles p
          WHERE pg_catalog.lower(p.id::pg_catalog.text) = v_from),
        (SELECT pg_catalog.btrim(c.owner_sales_name) FROM public.customers c
          WHERE pg_catalog.lower(pg_catalog.btrim(c.owner_sales_id)) = v_from
            AND pg_catalog.btrim(c.owner_sales_name) <> ''
          ORDER BY c.id LIMIT 1),
        (SELECT pg_catalog.btrim(q.created_by_name) FROM public.quotes q
          WHERE pg_catalog.lower(q.created_by::pg_catalog.text) = v_from AND pg_catalog.btrim(q.created_by_name) <> ''
          ORDER BY q.id LIMIT 1),
        (SELECT pg_catalog.btrim(so.created_by_name) FROM public.sales_orders so
          WHERE pg_catalog.lower(so.created_by::pg_catalog.text) = v_from
            AND pg_catalog.btrim(so.created_by_name) <> ''
          ORDER BY so.id LIMIT 1),
        '');

    UPDATE public.customers c
       SET owner_sales_id = v_to_text, owner_sales_name = v_to_name
     WHERE pg_catalog.lower(pg_catalog.btrim(c.owner_sales_id)) = v_from;
    GET DIAGNOSTICS v_customers = ROW_COUNT;

    IF coalesce(p_include_open_docs, true) THEN
        PERFORM pg_catalog.set_config('app.portfolio_handover', 'on', true);
        UPDATE public.quotes q
           SET created_by = v_to,
               created_by_name = v_to_name,
               sender_name = CASE WHEN (v_old_name <> ''
                                        AND pg_catalog.lower(pg_catalog.btrim(q.sender_name)) = pg_catalog.lower(v_old_name))
                                    OR (pg_catalog.btrim(q.created_by_name) <> ''
                                        AND pg_catalog.lower(pg_catalog.btrim(q.sender_name))
                                            = pg_catalog.lower(pg_catalog.btrim(q.created_by_name)))
                                  THEN v_to_name ELSE q.sender_name END,
               sender_email = CASE WHEN (v_old_name <> ''
                                         AND pg_catalog.lower(pg_catalog.btrim(q.sender_name)) = pg_catalog.lower(v_old_name))
                                     OR (pg_catalog.btrim(q.created_by_name) <> ''
                                         AND pg_catalog.lower(pg_catalog.btrim(q.sender_name))
                                             = pg_catalog.lower(pg_catalog.btrim(q.created_by_name)))
                                   THEN '' ELSE q.sender_email END,
               sender_phone = CASE WHEN (v_old_name <> ''
                                         AND pg_catalog.lower(pg_catalog.btrim(q.sender_name)) = pg_catalog.lower(v_old_name))
                                     OR (pg_catalog.btrim(q.created_by_name) <> ''
                                         AND pg_catalog.lower(pg_catalog.btrim(q.sender_name))
                                             = pg_catalog.lower(pg_catalog.btrim(q.created_by_name)))
                                   THEN '' ELSE q.sender_phone END
         WHERE pg_catalog.lower(q.created_by::pg_catalog.text) = v_from
           AND pg_catalog.lower(pg_catalog.btrim(q.status)) NOT IN ('approved', 'rejected', 'superseded', 'expired');
        GET DIAGNOSTICS v_quotes = ROW_COUNT;
        UPDATE public.sales_orders so
           SET created_by = v_to, created_by_name = v_to_name
         WHERE pg_catalog.lower(so.created_by::pg_catalog.text) = v_from
           AND pg_catalog.lower(pg_catalog.btrim(so.status)) NOT IN ('delivered', 'completed', 'cancelled');
        GET DIAGNOSTICS v_orders = ROW_COUNT;
        PERFORM pg_catalog.set_config('app.portfolio_handover', '', true);
    END IF;

    RETURN pg_catalog.json_build_object('customers', v_customers, 'quotations', v_quotes, 'sales_orders', v_orders);
END
$$;
