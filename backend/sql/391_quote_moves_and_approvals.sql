-- A quotation's status moves, its approval and its lines, judged by what
-- is stored when the write runs.
--
-- 390 kept a converted quotation closed only against a write straight out
-- of `approved`: a rejection, an expiry or a return to draft first, and the
-- next write reopened it beside its standing order, open to a second
-- conversion; a version of the code without the order could be returned to
-- draft and converted too, leaving the version with the order superseded.
-- The approval procedure moved a quotation from whatever status it held,
-- and answered the status it meant to store, not the one stored. A return
-- to draft kept the Manager's approval, so a Sales user could rewrite the
-- lines at any price and convert on the old approval. Any Sales or
-- Purchasing user could name in an order a quotation he cannot read,
-- pinning it shut, and the foreign key's answer told which ids exist. And
-- the stock deduction locked the items before the quotation, where the line
-- replacement locks the quotation and then (by its foreign keys) the items.
--
-- Now:
-- * While any version of a code has a live (not cancelled) order, a
--   version the conversion closed (approved, or superseded by it) moves no
--   more, by any path or role; a version made afterwards is open as any.
--   A plain write that carries another status keeps the stored one; a
--   procedure asked for such a move refuses it.
-- * `submit_or_approve_quote` moves only from the statuses the program's
--   own moves start from, answers the status stored, and its return to
--   draft clears the approval (a Sales user returns only what he may still
--   edit himself).
-- * A line change after an approval voids it; a quotation closed by a live
--   order takes no line change at all (the same lines sent again change
--   nothing, and keep the order lines that name them).
-- * An order names only a quotation its writer may read and convert; a
--   missing id and an unreadable one get the same refusal.
-- * The stock deduction locks the quotation first, then its items.

-- True when a live order names quotation `p_quote_id`.
CREATE OR REPLACE FUNCTION public.app_quote_has_live_order(p_quote_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM public.sales_orders so
                    WHERE so.quote_id = p_quote_id
                      AND pg_catalog.lower(pg_catalog.btrim(coalesce(so.status, ''))) <> 'cancelled')
$$;
REVOKE ALL ON FUNCTION public.app_quote_has_live_order(bigint) FROM PUBLIC, anon, authenticated;

-- True when a live order names any version of quotation code `p_code`.
CREATE OR REPLACE FUNCTION public.app_quote_code_has_live_order(p_code text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM public.sales_orders so JOIN public.quotes q ON q.id = so.quote_id
                    WHERE q.quote_code = p_code
                      AND pg_catalog.lower(pg_catalog.btrim(coalesce(so.status, ''))) <> 'cancelled')
$$;
REVOKE ALL ON FUNCTION public.app_quote_code_has_live_order(text) FROM PUBLIC, anon, authenticated;

-- A quotation the conversion closed: approved, or superseded by the
-- version that was, while an order of its code stands. A version made
-- after the conversion is open and moves as any other.
CREATE OR REPLACE FUNCTION public.app_quote_closed_by_order(p_code text, p_status text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(p_status, ''))) IN ('approved', 'superseded')
       AND public.app_quote_code_has_live_order(p_code)
$$;
REVOKE ALL ON FUNCTION public.app_quote_closed_by_order(text, text) FROM PUBLIC, anon, authenticated;

-- Before the column guards (zarem_30): a write of a converted code's
-- quotation that carries another status keeps the stored one.
CREATE OR REPLACE FUNCTION public.app_keep_converted_quote_closed() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- Requests only (a user's claims are set, by the REST layer or a
    -- procedure's caller); a maintenance script writes what it writes.
    IF coalesce(pg_catalog.current_setting('request.jwt.claims', true), '') NOT IN ('', '{}')
       AND pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, '')))
           IS DISTINCT FROM pg_catalog.lower(pg_catalog.btrim(coalesce(OLD.status, '')))
       AND public.app_quote_closed_by_order(OLD.quote_code, OLD.status) THEN
        NEW.status := OLD.status;
        NEW.approved_by := OLD.approved_by;
        NEW.approved_at := OLD.approved_at;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_converted_quote_closed() FROM PUBLIC, anon, authenticated;

-- After the column guards: a new discount voids an approval of the prices.
CREATE OR REPLACE FUNCTION public.app_void_approval_on_discount() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF (NEW.discount_type, NEW.discount_value) IS DISTINCT FROM (OLD.discount_type, OLD.discount_value)
       AND pg_catalog.btrim(coalesce(NEW.approved_by, '')) <> ''
       AND NEW.approved_by IS NOT DISTINCT FROM OLD.approved_by THEN
        NEW.approved_by := '';
        NEW.approved_at := '';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_void_approval_on_discount() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_31_void_approval_on_discount BEFORE UPDATE OF discount_type, discount_value ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_void_approval_on_discount();

-- The refusal of a move a live order forbids.
CREATE OR REPLACE FUNCTION public.app_refuse_converted_move(p_code text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = pg_catalog.format(
        'Báo giá %s đã chốt thành Đơn hàng (SO) đang hiệu lực: không thể đổi trạng thái hay sửa chi tiết. '
        'Hãy hủy đơn hàng hoặc tạo phiên bản mới (.N).', p_code);
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_converted_move(text) FROM PUBLIC, anon, authenticated;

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
    v_target pg_catalog.text;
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
    -- The versions of the code in id order first, as the closure takes them.
    PERFORM 1 FROM public.quotes q
     WHERE q.quote_code = (SELECT o.quote_code FROM public.quotes o
                            WHERE o.id = p_quote_id AND (v_role <> 'sales' OR public.app_sales_sees_quote(o.created_by)))
     ORDER BY q.id FOR UPDATE;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá id=% trên Cloud.', p_quote_id;
    END IF;
    v_status := pg_catalog.lower(pg_catalog.btrim(v_quote.status));
    v_target := CASE v_action WHEN 'reject' THEN 'rejected' WHEN 'return_draft' THEN 'draft' ELSE 'sent' END;
    IF v_status = v_target AND v_action IN ('submit', 'reject') THEN
        -- Asked again: nothing moves, the stored row is the answer.
        RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', v_status,
                                            'needs_approval', false, 'reasons', '[]'::pg_catalog.json);
    END IF;
    IF public.app_quote_closed_by_order(v_quote.quote_code, v_status) THEN
        PERFORM public.app_refuse_converted_move(v_quote.quote_code);
    END IF;
    -- Sales takes back to draft only what it may still edit itself.
    IF v_action = 'return_draft' AND v_role = 'sales' AND v_status IN ('sent', 'approved', 'superseded') THEN
        PERFORM public.app_refuse_role(
            'Kinh doanh không thể trả về nháp báo giá đã gửi, đã duyệt hoặc đã được thay thế.');
    END IF;
    IF v_status = 'superseded' THEN
        IF v_action = 'approve' THEN
            RAISE EXCEPTION 'Báo giá đã có phiên bản mới hơn, không thể duyệt phiên bản này.';
        ELSIF v_action <> 'reject' THEN
            RAISE EXCEPTION 'Báo giá đã có phiên bản mới hơn, không thể % phiên bản này.',
                CASE v_action WHEN 'submit' THEN 'gửi' ELSE 'trả về nháp' END;
        END IF;
    END IF;

    IF v_action = 'submit' THEN
        IF v_role = 'sales' THEN
            -- Masked before it is answered or stored: the note is read by
            -- the very user who submitted.
            v_reasons := public.app_mask_cost_reasons(v_role, public.app_quote_policy_reasons(v_quote.id), 'quote');
        END IF;
        v_needs := pg_catalog.cardinality(v_reasons) > 0;
        UPDATE public.quotes q
           SET status = CASE WHEN v_needs THEN 'pending_approval' ELSE 'sent' END,
               internal_review_note = CASE WHEN v_needs
                                           THEN pg_catalog.array_to_string(v_reasons, E'\n')
                                           ELSE q.internal_review_note END
         WHERE q.id = v_quote.id
        RETURNING q.status INTO v_status;
    ELSIF v_action = 'approve' THEN
        UPDATE public.quotes q
           SET status = 'sent',
               approved_by = public.app_user_name(),
               approved_at = pg_catalog.to_char(public.app_now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
         WHERE q.id = v_quote.id
        RETURNING q.status INTO v_status;
    ELSIF v_action = 'reject' THEN
        UPDATE public.quotes q SET status = 'rejected', lost_reason = v_reason WHERE q.id = v_quote.id
        RETURNING q.status INTO v_status;
    ELSE
        -- As the program's own return to draft: the approval goes with it.
        UPDATE public.quotes q
           SET status = 'draft',
               approved_by = '',
               approved_at = '',
               internal_review_note = CASE WHEN v_reason <> '' THEN v_reason
                                           ELSE q.internal_review_note END
         WHERE q.id = v_quote.id
        RETURNING q.status INTO v_status;
    END IF;
    RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', v_status,
                                        'needs_approval', v_needs, 'reasons', pg_catalog.to_json(v_reasons));
END
$$;

-- What the customer is offered by a quotation's lines, whatever their
-- order and ids: the same lines sent again are no change.
CREATE OR REPLACE FUNCTION public.app_quote_lines_offer(p_quote_id bigint) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(pg_catalog.jsonb_agg(x.line ORDER BY x.line::pg_catalog.text), '[]'::jsonb)
      FROM (SELECT pg_catalog.jsonb_build_array(i.catalog_item_id, pg_catalog.lower(pg_catalog.btrim(i.sku)), i.item_name,
                                                i.unit, i.quantity, i.unit_price, i.line_total, i.vat_percent) AS line
              FROM public.quote_items i WHERE i.quote_id = p_quote_id) x
$$;
REVOKE ALL ON FUNCTION public.app_quote_lines_offer(bigint) FROM PUBLIC, anon, authenticated;

-- The replacement's judgement sits under the request front (353 and any
-- later one), around the body that writes the lines.
ALTER FUNCTION public.app_replace_quote_items_body(bigint, jsonb) RENAME TO app_replace_quote_items_lines;
REVOKE ALL ON FUNCTION public.app_replace_quote_items_lines(bigint, jsonb) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.app_replace_quote_items_body(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_quote public.quotes%ROWTYPE;
    v_before jsonb;
    v_answer json;
    v_lines integer;
    v_closed boolean;
BEGIN
    IF v_role NOT IN ('admin', 'manager', 'sales') OR NOT public.app_is_active() OR p_quote_id IS NULL
       OR p_quote_id < 1 OR pg_catalog.jsonb_typeof(coalesce(p_items, '[]'::jsonb)) <> 'array' THEN
        RETURN public.app_replace_quote_items_lines(p_quote_id, p_items);  -- its own refusals
    END IF;
    -- The quotation before its lines (and through them the items), as the
    -- stock deduction and the closure take them.
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RETURN public.app_replace_quote_items_lines(p_quote_id, p_items);  -- not found, as for a missing one
    END IF;
    v_before := public.app_quote_lines_offer(v_quote.id);
    v_closed := public.app_quote_closed_by_order(v_quote.quote_code, v_quote.status);
    BEGIN
        v_answer := public.app_replace_quote_items_lines(p_quote_id, p_items);
        IF v_closed THEN
            IF public.app_quote_lines_offer(v_quote.id) IS DISTINCT FROM v_before THEN
                PERFORM public.app_refuse_converted_move(v_quote.quote_code);
            END IF;
            -- The same lines: the stored ones stay, and so do the order
            -- lines that name them.
            RAISE EXCEPTION USING ERRCODE = 'ZR391';
        END IF;
    EXCEPTION WHEN SQLSTATE 'ZR391' THEN
        SELECT pg_catalog.count(*)::integer INTO v_lines FROM public.quote_items i WHERE i.quote_id = v_quote.id;
        RETURN pg_catalog.to_json(v_lines);
    END;
    IF pg_catalog.btrim(coalesce(v_quote.approved_by, '')) <> ''
       AND public.app_quote_lines_offer(v_quote.id) IS DISTINCT FROM v_before THEN
        -- The approval was of the lines it saw.
        UPDATE public.quotes q SET approved_by = '', approved_at = '' WHERE q.id = v_quote.id;
    END IF;
    RETURN v_answer;
END
$$;
REVOKE ALL ON FUNCTION public.app_replace_quote_items_body(bigint, jsonb) FROM PUBLIC, anon, authenticated;

-- The quotation first, then its items in id order, as the line replacement
-- takes them.
CREATE OR REPLACE FUNCTION public.deduct_quote_inventory(p_quote_code text, p_version integer DEFAULT 1)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := public.app_trim_blanks(coalesce(p_quote_code, ''));
    v_version integer := greatest(coalesce(p_version, 1), 1);
BEGIN
    -- The role and the quotation are the body's to judge; only a caller
    -- it will serve locks anything.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active() THEN
        PERFORM 1 FROM public.quotes q WHERE q.quote_code = v_code AND q.version = v_version
         ORDER BY q.id FOR UPDATE;
        PERFORM 1 FROM public.catalog_items c
         WHERE c.id IN (SELECT i.catalog_item_id FROM public.quote_items i JOIN public.quotes q ON q.id = i.quote_id
                         WHERE q.quote_code = v_code AND q.version = v_version)
            OR pg_catalog.lower(pg_catalog.btrim(c.sku)) IN (
                SELECT pg_catalog.lower(pg_catalog.btrim(i.sku)) FROM public.quote_items i JOIN public.quotes q ON q.id = i.quote_id
                 WHERE q.quote_code = v_code AND q.version = v_version
                   AND i.catalog_item_id IS NULL AND pg_catalog.btrim(coalesce(i.sku, '')) <> '')
         ORDER BY c.id FOR UPDATE;
    END IF;
    RETURN public.app_deduct_quote_inventory_found(v_code, p_version);
END
$$;

-- An order names only a quotation its writer may read and convert: Admin
-- and Manager any, a Sales user one it sees. A missing id and one the
-- writer may not name get the same answer, so the answer tells nothing of
-- which ids exist.
-- Runs with the writer's rights: the quotation is looked up under his
-- row security, as his own read would be.
CREATE OR REPLACE FUNCTION public.app_order_names_readable_quote() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text;
BEGIN
    IF NEW.quote_id IS NULL OR current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.quote_id IS NOT DISTINCT FROM OLD.quote_id THEN
        RETURN NEW;
    END IF;
    v_role := coalesce(public.app_role(), '');
    IF NOT EXISTS (SELECT 1 FROM public.quotes q
                    WHERE q.id = NEW.quote_id
                      AND (v_role IN ('admin', 'manager')
                           OR (v_role = 'sales' AND public.app_sales_sees_quote(q.created_by)))) THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = pg_catalog.format('Không tìm thấy báo giá id=%s mà bạn được chốt thành đơn hàng trên Cloud.',
                                        NEW.quote_id);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_order_names_readable_quote() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_05_order_names_readable_quote BEFORE INSERT OR UPDATE OF quote_id ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_order_names_readable_quote();

-- Purchasing's answer updates the request's quotation line, and the line's
-- parent quotation is locked at commit: a line replacement holding the
-- quotation and waiting for that line deadlocked with it. The quotation is
-- locked first, as every other path takes it, then the body runs.
ALTER FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text, text,
                                               text, text, boolean)
    RENAME TO app_respond_sourcing_request_body;
REVOKE ALL ON FUNCTION public.app_respond_sourcing_request_body(bigint, bigint, text, bigint, text, text, bigint, bigint,
                                                                text, text, text, text, boolean)
    FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.respond_sourcing_request(
    p_request_id bigint,
    p_supplier_id bigint DEFAULT NULL,
    p_supplier_name text DEFAULT '',
    p_cost_price bigint DEFAULT 0,
    p_vendor_quote_ref text DEFAULT '',
    p_vendor_quotes_json text DEFAULT '[]',
    p_suggested_sell_price bigint DEFAULT 0,
    p_floor_price bigint DEFAULT 0,
    p_lead_time text DEFAULT '',
    p_price_valid_until text DEFAULT '',
    p_public_note text DEFAULT '',
    p_status text DEFAULT 'priced',
    p_update_catalog boolean DEFAULT false)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- The role is the body's to judge; only a caller it will serve locks.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active() THEN
        PERFORM 1 FROM public.quotes q
         WHERE q.id IN (SELECT i.quote_id FROM public.sourcing_requests r JOIN public.quote_items i ON i.id = r.quote_item_id
                         WHERE r.id = p_request_id)
         ORDER BY q.id FOR UPDATE;
    END IF;
    RETURN public.app_respond_sourcing_request_body(p_request_id, p_supplier_id, p_supplier_name, p_cost_price,
        p_vendor_quote_ref, p_vendor_quotes_json, p_suggested_sell_price, p_floor_price, p_lead_time,
        p_price_valid_until, p_public_note, p_status, p_update_catalog);
END
$$;
REVOKE ALL ON FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text,
                                                       text, text, text, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text,
                                                          text, text, text, boolean) TO authenticated;
