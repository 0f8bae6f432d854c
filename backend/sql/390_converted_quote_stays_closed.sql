-- A quotation that became an order stays closed, whoever writes it next.
--
-- The conversion closed the quotation only by what the converting
-- installation sent after its order: the Admin's approved status, or a
-- Sales user's conversion mark. When another user's edit of the same
-- quotation reached the cloud first, that edit was the newer row: the
-- converting installation held its own status back as the older one and
-- took the other user's draft in its pull, so the order stood on the cloud
-- while its quotation was a draft everywhere, open to a second conversion.
--
-- Now the order's arrival closes its quotation on the server, as the mark
-- does: approved, its other versions superseded. A Sales user's order closes
-- only that user's own quotation, and one whose prices nobody approved only
-- when the pricing policy lets it through (else the quotation waits for the
-- mark, which then refuses with the policy's words). And a quotation a live
-- order names is never written back to an open status (draft, waiting,
-- sent, negotiating): the write goes in, the status stays approved.

-- Closes quotation `p_quote_id` for an order written by `p_by`; true when
-- it is closed afterwards. That user's role decides, as the mark's caller
-- does: Admin and Manager close the whole code, a Sales user its own
-- quotation and only its own other versions.
CREATE OR REPLACE FUNCTION public.app_close_converted_quote(p_quote_id bigint, p_by uuid)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text;
    v_quote public.quotes%ROWTYPE;
    v_status pg_catalog.text;
BEGIN
    IF p_quote_id IS NULL OR p_by IS NULL THEN
        RETURN false;
    END IF;
    SELECT p.role INTO v_role FROM public.user_profiles p WHERE p.id = p_by AND p.active;
    IF coalesce(v_role, '') NOT IN ('admin', 'manager', 'sales') THEN
        RETURN false;
    END IF;
    -- Every version of the code is locked by id before any is written: two
    -- closures of one code in opposite orders would otherwise deadlock.
    PERFORM 1 FROM public.quotes q
     WHERE q.quote_code = (SELECT o.quote_code FROM public.quotes o WHERE o.id = p_quote_id)
     ORDER BY q.id FOR UPDATE;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    v_status := pg_catalog.lower(pg_catalog.btrim(v_quote.status));
    IF v_status = 'approved' THEN
        RETURN true;
    END IF;
    IF v_status NOT IN ('draft', 'negotiating', 'sent') THEN
        RETURN false;
    END IF;
    IF v_role = 'sales' THEN
        IF v_quote.created_by IS DISTINCT FROM p_by THEN
            RETURN false;
        END IF;
        IF pg_catalog.btrim(coalesce(v_quote.approved_by, '')) = ''
           AND pg_catalog.cardinality(public.app_quote_policy_reasons(v_quote.id)) > 0 THEN
            RETURN false;
        END IF;
    END IF;
    UPDATE public.quotes q SET status = 'approved' WHERE q.id = v_quote.id;
    UPDATE public.quotes q SET status = 'superseded'
     WHERE q.quote_code = v_quote.quote_code AND q.id <> v_quote.id
       AND pg_catalog.lower(pg_catalog.btrim(q.status)) <> 'superseded'
       AND (v_role <> 'sales' OR q.created_by = p_by);
    RETURN true;
END
$$;
REVOKE ALL ON FUNCTION public.app_close_converted_quote(bigint, uuid) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_close_quote_of_new_order() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.quote_id IS NULL OR pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, ''))) = 'cancelled' THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.quote_id IS NOT DISTINCT FROM OLD.quote_id
       AND pg_catalog.lower(pg_catalog.btrim(coalesce(OLD.status, ''))) <> 'cancelled' THEN
        RETURN NULL;
    END IF;
    -- The writer's rights decide, as for the mark: a row the server writes
    -- for nobody (a fixture, a maintenance script) closes nothing.
    PERFORM public.app_close_converted_quote(NEW.quote_id, auth.uid());
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_close_quote_of_new_order() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_61_close_converted_quote AFTER INSERT OR UPDATE OF quote_id, status ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_close_quote_of_new_order();

-- Before the column guards (zarem_30): a Sales user's edit of a converted
-- quotation that carries its old open status is no change of the status.
CREATE OR REPLACE FUNCTION public.app_keep_converted_quote_closed() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF pg_catalog.lower(pg_catalog.btrim(coalesce(OLD.status, ''))) = 'approved'
       AND pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, '')))
           IN ('draft', 'pending_approval', 'sent', 'negotiating')
       AND EXISTS (SELECT 1 FROM public.sales_orders so
                    WHERE so.quote_id = OLD.id
                      AND pg_catalog.lower(pg_catalog.btrim(coalesce(so.status, ''))) <> 'cancelled') THEN
        NEW.status := OLD.status;
        NEW.approved_by := OLD.approved_by;
        NEW.approved_at := OLD.approved_at;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_converted_quote_closed() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_22_keep_converted_closed BEFORE UPDATE ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_converted_quote_closed();

-- The mark closes through the same rule; its refusals stay its own.
CREATE OR REPLACE FUNCTION public.mark_quote_converted(p_quote_id bigint) RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_uid pg_catalog.uuid := auth.uid();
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
    -- The versions of the code in id order first, as the closure takes them.
    PERFORM 1 FROM public.quotes q
     WHERE q.quote_code = (SELECT o.quote_code FROM public.quotes o
                            WHERE o.id = p_quote_id AND (v_role <> 'sales' OR o.created_by = v_uid))
     ORDER BY q.id FOR UPDATE;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND v_quote.created_by IS DISTINCT FROM v_uid) THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
    END IF;
    v_status := pg_catalog.lower(pg_catalog.btrim(v_quote.status));
    IF v_status = 'approved' THEN
        RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'approved', 'changed', false);
    END IF;
    IF v_status NOT IN ('draft', 'negotiating', 'sent') THEN
        RAISE EXCEPTION 'Không thể chốt đơn hàng từ báo giá ở trạng thái %.', v_status;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public.sales_orders so
                    WHERE so.quote_id = v_quote.id
                      AND (v_role IN ('admin', 'manager') OR public.app_sales_sees_order(so.created_by, so.quote_id))) THEN
        RAISE EXCEPTION 'Báo giá id=% chưa thành đơn hàng bán nào bạn xem được trên Cloud; chỉ chốt được báo giá đã chuyển thành đơn hàng.',
            p_quote_id;
    END IF;
    IF v_role = 'sales' AND pg_catalog.btrim(coalesce(v_quote.approved_by, '')) = ''
       AND pg_catalog.cardinality(public.app_quote_policy_reasons(v_quote.id)) > 0 THEN
        RAISE EXCEPTION 'Chính sách duyệt giá chặn chốt đơn hàng trực tiếp từ báo giá chưa duyệt.';
    END IF;
    PERFORM public.app_close_converted_quote(v_quote.id, v_uid);
    RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'approved', 'changed', true);
END
$$;
REVOKE ALL ON FUNCTION public.mark_quote_converted(bigint) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.mark_quote_converted(bigint) TO authenticated;

-- The mark above carries its own ordered locks, so the body an earlier
-- front wrapped is no longer called.
DROP FUNCTION IF EXISTS public.app_mark_quote_converted_found(bigint);
