-- Another Sales user could close a quotation that was not its own: the
-- conversion mark needed no order, so a quotation of one's own (a draft
-- included) or a "sent" one nobody owns became approved with no sales order
-- naming it; and a Sales user reading another's code among the taken codes
-- could post a version 2 of that code and mark it, and the mark superseded
-- the other user's approved version 1.
--
-- Now:
-- * A new version of a code is made by the code's creator (the creator of
--   its first version; a code nobody created is every Sales user's, as its
--   rows are), or by Admin or Manager. Another Sales user's insert
--   is refused (42501), which the installation answers as a taken code: it
--   renumbers its own quotation, as for any code held by a row it cannot
--   see.
-- * The mark closes only a quotation that a sales order the caller may
--   read names (the conversion's order, pushed before the mark); a Sales
--   user marks only a quotation it created; and a Sales user's mark
--   supersedes only that user's own other versions. Admin and Manager, who
--   may write any quotation's status, close the whole code as the
--   installation does.

CREATE OR REPLACE FUNCTION public.app_keep_code_to_its_creator() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_creator pg_catalog.uuid;
BEGIN
    -- Only a request of a Sales user is judged; the owner's writes and the
    -- other roles pass. Judged by the claims, since this function runs as
    -- its owner to see every version of the code.
    IF coalesce(public.app_role(), '') <> 'sales' THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.quote_code IS NOT DISTINCT FROM OLD.quote_code
       AND NEW.version IS NOT DISTINCT FROM OLD.version THEN
        RETURN NEW;
    END IF;
    -- An upsert of a version that exists is an edit of that row, which the
    -- update policy judges.
    IF EXISTS (SELECT 1 FROM public.quotes q WHERE q.quote_code = NEW.quote_code AND q.version = NEW.version) THEN
        RETURN NEW;
    END IF;
    -- A code nobody is recorded as creating stays open to every Sales user,
    -- as its rows are.
    SELECT q.created_by INTO v_creator FROM public.quotes q
     WHERE q.quote_code = NEW.quote_code AND q.id IS DISTINCT FROM NEW.id
     ORDER BY q.version, q.id LIMIT 1;
    IF FOUND AND v_creator IS NOT NULL AND v_creator IS DISTINCT FROM auth.uid() THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = pg_catalog.format(
                'Mã báo giá %s thuộc người tạo khác; chỉ người tạo, Admin hoặc Quản lý mới thêm phiên bản mới cho mã này.',
                NEW.quote_code);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_code_to_its_creator() FROM PUBLIC, anon, authenticated;

-- After the code's trim (zarem_00) and the server's creator (zarem_20). A
-- quotation moved onto another code or version is judged as a new version.
CREATE TRIGGER zarem_21_keep_code_to_its_creator BEFORE INSERT OR UPDATE OF quote_code, version ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_code_to_its_creator();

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
    UPDATE public.quotes q SET status = 'approved' WHERE q.id = v_quote.id;
    UPDATE public.quotes q SET status = 'superseded'
     WHERE q.quote_code = v_quote.quote_code AND q.id <> v_quote.id
       AND pg_catalog.lower(pg_catalog.btrim(q.status)) <> 'superseded'
       AND (v_role <> 'sales' OR q.created_by = v_uid);
    RETURN pg_catalog.json_build_object('quote_id', v_quote.id, 'status', 'approved', 'changed', true);
END
$$;
