-- Delivery notes, RMA tickets and goods receipts. Like orders and
-- quotations, two of these made by one user on two installations while both
-- were without the network could share a code, a parent (the order, the
-- customer or supplier) and a creator, and the second installation took the
-- first one's cloud row for its own interrupted creation: its note, ticket
-- or receipt became the other one. Each now carries a creation key of its
-- own, made once by the installation that creates it and sent with its
-- creation and every retry: a retry is known by the key, a row of another
-- key is another document, however alike.
--
-- The key is given when the row is inserted and never changes afterwards;
-- rows made before it stay without one. A write that would change it is
-- refused as a taken code (23505, 409 at the REST layer). A note waiting for
-- dispatch is made by the dispatch request, which now takes the key too and
-- answers a retry only when the note under the code carries it.

ALTER TABLE public.delivery_notes ADD COLUMN IF NOT EXISTS creation_key text;
ALTER TABLE public.rma_tickets ADD COLUMN IF NOT EXISTS creation_key text;
ALTER TABLE public.goods_receipts ADD COLUMN IF NOT EXISTS creation_key text;

ALTER TABLE public.delivery_notes ADD CONSTRAINT delivery_notes_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);
ALTER TABLE public.rma_tickets ADD CONSTRAINT rma_tickets_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);
ALTER TABLE public.goods_receipts ADD CONSTRAINT goods_receipts_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);

CREATE UNIQUE INDEX IF NOT EXISTS delivery_notes_creation_key_unique
    ON public.delivery_notes (creation_key) WHERE creation_key IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS rma_tickets_creation_key_unique
    ON public.rma_tickets (creation_key) WHERE creation_key IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS goods_receipts_creation_key_unique
    ON public.goods_receipts (creation_key) WHERE creation_key IS NOT NULL;

-- The one guard of a row's key, for every keyed table (the orders and
-- quotations take the same function).
CREATE OR REPLACE FUNCTION public.app_keep_creation_key() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.creation_key IS DISTINCT FROM OLD.creation_key THEN
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format(
                'duplicate key value violates unique constraint: %s %s was created as another document',
                TG_TABLE_NAME, pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0]);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_creation_key() FROM PUBLIC, anon, authenticated;

-- Before the column guards and the write-once refusal of a receipt: an
-- upsert of one receipt onto another's row is told as a taken code (409),
-- the retry of its own creation as the refusal it always met (403).
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('dn_code');
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('rma_code');
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.goods_receipts
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('grn_code');

-- The dispatch request with the note's key. The chain stays as it was (the
-- bounded front, the trimming of the code, the body that finds or makes the
-- note); each link takes the key as its last argument. A note of the code is
-- this request's own earlier answer only when it carries the key; a request
-- without a key (an installation of an earlier build) finds only a note made
-- without one, by its creator and order as before.
DROP FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb);
DROP FUNCTION public.app_request_pending_dispatch_dn_body(text, bigint, text, text, text, jsonb);
DROP FUNCTION public.app_request_pending_dispatch_dn_found(text, bigint, text, text, text, jsonb);

CREATE FUNCTION public.app_request_pending_dispatch_dn_found(
    p_dn_code text, p_so_id bigint, p_delivery_date text, p_receiver_name text, p_note text, p_lines jsonb,
    p_creation_key text)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := pg_catalog.btrim(coalesce(p_dn_code, ''));
    v_key pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_creation_key, '')), '');
    v_so public.sales_orders%ROWTYPE;
    v_existing public.delivery_notes%ROWTYPE;
    v_so_item public.sales_order_items%ROWTYPE;
    v_line pg_catalog.jsonb;
    v_position bigint;
    v_item_id bigint;
    v_qty double precision;
    v_dn_id bigint;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'sales', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý, Mua hàng & Kho hoặc Kinh doanh mới có quyền gửi yêu cầu xuất kho.');
    END IF;
    IF v_code = '' THEN
        RAISE EXCEPTION 'Mã phiếu yêu cầu xuất kho không được để trống.';
    END IF;
    IF p_so_id IS NULL OR p_so_id <= 0 THEN
        RAISE EXCEPTION 'Mã đơn hàng (so_id) trên Cloud không hợp lệ.';
    END IF;
    IF p_lines IS NULL OR pg_catalog.jsonb_typeof(p_lines) <> 'array' OR pg_catalog.jsonb_array_length(p_lines) = 0 THEN
        RAISE EXCEPTION 'Danh sách hàng hóa yêu cầu xuất kho không được để trống.';
    END IF;
    IF v_key IS NOT NULL AND pg_catalog.length(v_key) NOT BETWEEN 8 AND 64 THEN
        RAISE EXCEPTION 'Khóa tạo chứng từ của phiếu yêu cầu xuất kho không hợp lệ.';
    END IF;
    SELECT * INTO v_so FROM public.sales_orders so WHERE so.id = p_so_id FOR UPDATE;
    IF NOT FOUND OR (public.app_role() = 'sales' AND NOT public.app_sales_sees_order_id(p_so_id)) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_so_id;
    END IF;

    -- The order is locked, so a retry waits for the first request and then
    -- finds its note.
    SELECT * INTO v_existing FROM public.delivery_notes d WHERE d.dn_code = v_code;
    IF FOUND THEN
        IF v_existing.so_id = p_so_id AND v_existing.created_by IS NOT DISTINCT FROM auth.uid() AND (
               (v_key IS NOT NULL AND v_existing.creation_key IS NOT DISTINCT FROM v_key)
            OR (v_key IS NULL AND v_existing.creation_key IS NULL)) THEN
            RETURN pg_catalog.json_build_object('dn_id', v_existing.id);
        END IF;
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format('Mã phiếu xuất kho %s đã được dùng cho một phiếu khác trên Cloud.', v_code);
    END IF;

    INSERT INTO public.delivery_notes (
        dn_code, so_id, so_code, customer_id, customer_name, delivery_date, receiver_name,
        status, dispatch_state, note, created_by, creation_key)
    VALUES (
        v_code, v_so.id, v_so.so_code, v_so.customer_id, v_so.customer_name,
        pg_catalog.btrim(coalesce(p_delivery_date, '')), pg_catalog.btrim(coalesce(p_receiver_name, '')),
        'draft', 'pending_dispatch', pg_catalog.btrim(coalesce(p_note, '')), auth.uid(), v_key)
    RETURNING id INTO v_dn_id;

    FOR v_line, v_position IN SELECT e.value, e.ordinality FROM pg_catalog.jsonb_array_elements(p_lines) WITH ORDINALITY e
    LOOP
        IF pg_catalog.jsonb_typeof(v_line) <> 'object' THEN
            RAISE EXCEPTION 'Dòng hàng % của yêu cầu xuất kho không hợp lệ.', v_position;
        END IF;
        v_qty := (v_line ->> 'delivered_qty')::double precision;
        IF v_qty IS NULL OR v_qty <= 0 THEN
            RAISE EXCEPTION 'Số lượng yêu cầu xuất kho của dòng % phải lớn hơn 0.', v_position;
        END IF;
        v_item_id := (v_line ->> 'so_item_id')::bigint;
        v_so_item := NULL;
        IF v_item_id IS NOT NULL THEN
            SELECT * INTO v_so_item FROM public.sales_order_items i WHERE i.id = v_item_id AND i.so_id = p_so_id;
            IF NOT FOUND THEN
                RAISE EXCEPTION 'Dòng đơn hàng id=% không thuộc đơn hàng %.', v_item_id, v_so.so_code;
            END IF;
        END IF;
        INSERT INTO public.delivery_note_items (
            dn_id, so_item_id, catalog_item_id, sort_order, sku, item_name, unit, ordered_qty, delivered_qty)
        VALUES (
            v_dn_id, v_so_item.id, v_so_item.catalog_item_id, (v_position - 1)::integer,
            coalesce(v_line ->> 'sku', ''), coalesce(v_line ->> 'item_name', ''), coalesce(v_so_item.unit, 'Cái'),
            coalesce(v_so_item.ordered_qty, 0), v_qty);
    END LOOP;
    RETURN pg_catalog.json_build_object('dn_id', v_dn_id);
END
$$;
REVOKE ALL ON FUNCTION public.app_request_pending_dispatch_dn_found(text, bigint, text, text, text, jsonb, text)
    FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.app_request_pending_dispatch_dn_body(
    p_dn_code text, p_so_id bigint, p_delivery_date text, p_receiver_name text, p_note text, p_lines jsonb,
    p_creation_key text)
RETURNS json
LANGUAGE sql
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_request_pending_dispatch_dn_found(
        public.app_trim_blanks(coalesce(p_dn_code, '')), p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines,
        p_creation_key)
$$;
REVOKE ALL ON FUNCTION public.app_request_pending_dispatch_dn_body(text, bigint, text, text, text, jsonb, text)
    FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.request_pending_dispatch_dn_rpc(
    p_dn_code text,
    p_so_id bigint,
    p_delivery_date text DEFAULT '',
    p_receiver_name text DEFAULT '',
    p_note text DEFAULT '',
    p_lines jsonb DEFAULT '[]'::jsonb,
    p_creation_key text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_lines,
        'Một yêu cầu xuất kho chỉ gửi được tối đa %2$s dòng hàng lên Cloud; yêu cầu này có %1$s dòng.', 1000);
    PERFORM public.app_refuse_non_finite(p_lines, ARRAY['delivered_qty']);
    PERFORM public.app_refuse_unbounded(p_lines, ARRAY['delivered_qty']);
    RETURN public.app_request_pending_dispatch_dn_body(
        p_dn_code, p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines, p_creation_key);
END
$$;
REVOKE ALL ON FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb, text)
    FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb, text)
    TO authenticated;

-- The push reads the tickets through the masked view: the key goes with the
-- rest of the row (it tells nothing of the ticket).
CREATE OR REPLACE VIEW public.rma_tickets_safe WITH (security_barrier = false) AS
SELECT t.id, t.rma_code, t.ticket_type, t.so_id, t.so_code, t.dn_id, t.dn_code, t.customer_id,
       t.customer_name,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE t.supplier_id END AS supplier_id,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.supplier_name END AS supplier_name,
       t.catalog_item_id, t.sku, t.item_name, t.serial_no, t.qty, t.swap_serial_no, t.status,
       t.workflow_status, t.credit_note_amount,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE t.vendor_ap_credit_amount END
           AS vendor_ap_credit_amount,
       t.note, t.hold_released,
       CASE WHEN (SELECT public.app_role()) = 'sales' AND lower(btrim(t.closure_outcome)) = 'vendor_ap_credit'
            THEN '' ELSE t.closure_outcome END AS closure_outcome,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE t.vendor_supplier_id END
           AS vendor_supplier_id,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.vendor_sent_date END AS vendor_sent_date,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.vendor_tracking_note END
           AS vendor_tracking_note,
       t.created_by, t.created_at, t.updated_at, t.pull_mark, t.creation_key
  FROM public.rma_tickets t;
ALTER VIEW public.rma_tickets_safe OWNER TO zarem_masked_reader;
