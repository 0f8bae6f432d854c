-- Nothing derived from a cost reaches Sales through a quotation's review.
--
-- Since lines take the catalog's cost when they are stored, a Sales user's
-- own submission answered, and wrote into the quotation's review note that
-- the same user reads, "Biên lợi nhuận gộp (5,03%) thấp hơn mức tối thiểu
-- (15,00%)": with the price it set, one submission gave an item's cost to a
-- few đồng, a handful of them the exact cost, and "chưa có giá vốn" told
-- whether an item had one. The reasons a Sales account is given are now
-- masked as the program masks them for Sales (mask_cost_violations_for_role,
-- tests/cases/cost_masking.json holds the cases both read): a reason naming
-- a margin or a cost becomes the quotation's approval notice at its place,
-- later ones are dropped. The notes already stored are masked the same way.

-- A text folded as the program folds it for search: accents and the stroke
-- of "đ" gone, lower case, each run of blanks one space, trimmed.
CREATE OR REPLACE FUNCTION public.app_fold_text(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.regexp_replace(
        pg_catalog.lower(pg_catalog.translate(
            pg_catalog.regexp_replace(pg_catalog.normalize(coalesce(p_text, ''), 'NFD'), E'[\\u0300-\\u036f]', '', 'g'),
            'đĐ', 'dd')),
        E'[\\s\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]+', ' ', 'g'))
$$;
REVOKE ALL ON FUNCTION public.app_fold_text(text) FROM PUBLIC, anon, authenticated;

-- Whether a message tells something of a cost: a margin, a cost, whether
-- an item has one.
CREATE OR REPLACE FUNCTION public.app_reveals_cost(p_message text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM pg_catalog.unnest(ARRAY['bien loi nhuan', 'gia von', 'margin', 'cost_price']) AS w(word)
         WHERE pg_catalog.strpos(public.app_fold_text(p_message), w.word) > 0)
$$;
REVOKE ALL ON FUNCTION public.app_reveals_cost(text) FROM PUBLIC, anon, authenticated;

-- The messages as a role may read them. For Sales the first message that
-- tells of a cost becomes the approval notice of the document ('quote' or
-- 'order') at its place and later ones are dropped; other roles read them
-- unchanged.
CREATE OR REPLACE FUNCTION public.app_mask_cost_reasons(p_role text, p_messages text[], p_document text)
RETURNS text[]
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_out pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
    v_message pg_catalog.text;
    v_noticed boolean := false;
BEGIN
    IF coalesce(pg_catalog.lower(pg_catalog.btrim(p_role)), '') <> 'sales' THEN
        RETURN coalesce(p_messages, ARRAY[]::pg_catalog.text[]);
    END IF;
    FOREACH v_message IN ARRAY coalesce(p_messages, ARRAY[]::pg_catalog.text[]) LOOP
        IF NOT public.app_reveals_cost(v_message) THEN
            v_out := v_out || v_message;
        ELSIF NOT v_noticed THEN
            v_out := v_out || CASE WHEN p_document = 'quote'
                                   THEN 'Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.'::pg_catalog.text
                                   ELSE 'Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận.'::pg_catalog.text END;
            v_noticed := true;
        END IF;
    END LOOP;
    RETURN v_out;
END
$$;
REVOKE ALL ON FUNCTION public.app_mask_cost_reasons(text, text[], text) FROM PUBLIC, anon, authenticated;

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
            -- Masked before it is answered or stored: the note is read by
            -- the very user who submitted.
            v_reasons := public.app_mask_cost_reasons(v_role, public.app_quote_policy_reasons(v_quote.id), 'quote');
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

-- The review notes the server already wrote from a Sales submission are
-- masked: only a line exactly as the server writes a cost reason is
-- touched, so what a Manager wrote when returning a quotation stays.
CREATE OR REPLACE FUNCTION public.app_mask_stored_review_notes() RETURNS bigint
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_quote record;
    v_lines pg_catalog.text[];
    v_out pg_catalog.text[];
    v_line pg_catalog.text;
    v_noticed boolean;
    v_done bigint := 0;
BEGIN
    FOR v_quote IN
        SELECT q.id, q.internal_review_note AS note FROM public.quotes q
         WHERE q.internal_review_note ~ '(^|\n)(Biên lợi nhuận gộp \(|Dòng #[0-9]+: ".*" chưa có giá vốn / kết quả hỏi giá Mua hàng)'
         ORDER BY q.id
    LOOP
        v_lines := pg_catalog.string_to_array(v_quote.note, E'\n');
        v_out := ARRAY[]::pg_catalog.text[];
        v_noticed := false;
        FOREACH v_line IN ARRAY v_lines LOOP
            IF v_line ~ '^Biên lợi nhuận gộp \(.*\) thấp hơn mức tối thiểu \(.*\)$'
               OR v_line ~ '^Dòng #[0-9]+: ".*" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt$' THEN
                IF NOT v_noticed THEN
                    v_out := v_out || 'Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.'::pg_catalog.text;
                    v_noticed := true;
                END IF;
            ELSE
                v_out := v_out || v_line;
            END IF;
        END LOOP;
        UPDATE public.quotes q SET internal_review_note = pg_catalog.array_to_string(v_out, E'\n')
         WHERE q.id = v_quote.id;
        v_done := v_done + 1;
    END LOOP;
    RETURN v_done;
END
$$;
REVOKE ALL ON FUNCTION public.app_mask_stored_review_notes() FROM PUBLIC, anon, authenticated;

DO $$ BEGIN PERFORM public.app_mask_stored_review_notes(); END $$;
