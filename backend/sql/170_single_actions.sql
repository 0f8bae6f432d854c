-- The single-action procedures of stock, sourcing, dispatch and supplier
-- finance. Like the earlier ones they run as the owner with the search path
-- pg_catalog, pg_temp and every name qualified, refuse a locked caller and
-- then a role that may not act (42501) before anything else, refuse bad
-- arguments in Vietnamese (P0001), let a Sales user act only on rows it may
-- read, and answer JSON. The program checks the same roles before it sends;
-- these checks are the ones that hold.

-- A stock movement carries the event id of the change that made it; the
-- same event posted again (a retry after a lost reply) is the same movement.
-- A release of a whole order's reservation writes one movement per line, so
-- its later lines carry the event id with ":<line number>" appended.
-- Rows written before this file by such releases are told apart the same way.
UPDATE public.inventory_movements m
   SET event_id = d.event_id || ':' || d.n::pg_catalog.text
  FROM (SELECT i.id, i.event_id, pg_catalog.row_number() OVER (PARTITION BY i.event_id ORDER BY i.id) AS n
          FROM public.inventory_movements i WHERE i.event_id <> '') d
 WHERE m.id = d.id AND d.n > 1;
CREATE UNIQUE INDEX inventory_movements_event_id_unique
    ON public.inventory_movements (event_id) WHERE event_id <> '';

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
            pg_catalog.btrim(coalesce(p_note, '')), coalesce(v_actor, ''),
            CASE WHEN v_event IS NULL OR v_lines = 0 THEN v_event
                 ELSE v_event || ':' || (v_lines + 1)::pg_catalog.text END,
            auth.uid());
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

-- Takes a quotation's lines out of stock once; answers how many lines it
-- deducted (0 when the quotation was deducted already).
CREATE OR REPLACE FUNCTION public.deduct_quote_inventory(p_quote_code text, p_version integer DEFAULT 1)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := pg_catalog.btrim(coalesce(p_quote_code, ''));
    v_version integer := greatest(coalesce(p_version, 1), 1);
    v_quote public.quotes%ROWTYPE;
    v_line public.quote_items%ROWTYPE;
    v_item public.catalog_items%ROWTYPE;
    v_actor pg_catalog.text;
    v_lines integer := 0;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền trừ tồn kho cho báo giá.');
    END IF;
    IF v_code = '' THEN
        RAISE EXCEPTION 'Mã báo giá không được để trống.';
    END IF;
    SELECT * INTO v_quote FROM public.quotes q
     WHERE q.quote_code = v_code AND q.version = v_version FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá % (phiên bản %) trên Cloud.', v_code, v_version;
    END IF;
    -- The quotation is locked: a second call waits and then finds it deducted.
    IF v_quote.inventory_deducted THEN
        RETURN pg_catalog.to_json(0);
    END IF;

    SELECT p.email INTO v_actor FROM public.user_profiles p WHERE p.id = auth.uid();
    FOR v_line IN
        SELECT * FROM public.quote_items i WHERE i.quote_id = v_quote.id AND i.quantity > 0
         ORDER BY i.sort_order, i.id
    LOOP
        SELECT * INTO v_item FROM public.catalog_items c
         WHERE (v_line.catalog_item_id IS NOT NULL AND c.id = v_line.catalog_item_id)
            OR (v_line.catalog_item_id IS NULL AND pg_catalog.btrim(v_line.sku) <> ''
                AND pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(pg_catalog.btrim(v_line.sku)))
         ORDER BY c.id
         LIMIT 1
           FOR UPDATE;
        CONTINUE WHEN NOT FOUND;
        UPDATE public.catalog_items c SET stock_qty = c.stock_qty - v_line.quantity
         WHERE c.id = v_item.id
        RETURNING * INTO v_item;
        INSERT INTO public.inventory_movements (
            catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, unit_cost,
            reference_code, note, actor_email, created_by)
        VALUES (
            v_item.id, v_item.sku, v_item.name, 'quote_reserve', -v_line.quantity, v_item.stock_qty,
            v_item.cost_price, v_code || '.' || v_version::pg_catalog.text, 'Trừ kho theo báo giá',
            coalesce(v_actor, ''), auth.uid());
        v_lines := v_lines + 1;
    END LOOP;

    UPDATE public.quotes q SET inventory_deducted = true WHERE q.id = v_quote.id;
    RETURN pg_catalog.to_json(v_lines);
END
$$;

-- One stock movement of an item, by SKU; answers the item's stock after it.
-- The kinds that raise the stock add the quantity, a stocktake ("adjust")
-- sets it, a defective return raises the warranty hold, every other kind
-- takes the quantity out. A unit cost moves the item's average cost on an
-- intake; without one the item keeps its cost and the movement carries it.
CREATE OR REPLACE FUNCTION public.record_inventory_movement(
    p_sku text,
    p_movement_type text,
    p_qty double precision,
    p_reference_code text DEFAULT '',
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL,
    p_unit_cost bigint DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_sku pg_catalog.text := pg_catalog.btrim(coalesce(p_sku, ''));
    v_kind pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_movement_type, '')));
    v_event pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_event_id, '')), '');
    v_item public.catalog_items%ROWTYPE;
    v_actor pg_catalog.text;
    v_stock double precision;
    v_hold double precision;
    v_delta double precision;
    v_cost bigint;
    v_unit_cost bigint;
    v_base double precision;
    v_id bigint;
    v_after double precision;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền ghi nhận biến động tồn kho.');
    END IF;
    IF v_sku = '' THEN
        RAISE EXCEPTION 'Mã SKU vật tư không được để trống khi đồng bộ biến động kho lên Cloud.';
    END IF;
    IF p_qty IS NULL OR p_qty = 'NaN'::double precision OR abs(p_qty) = 'Infinity'::double precision THEN
        RAISE EXCEPTION 'Số lượng biến động kho không hợp lệ.';
    END IF;
    IF v_kind NOT IN ('in', 'out', 'adjust', 'quote_reserve', 'quote_release', 'po_receipt', 'delivery_out',
                      'return_good', 'return_defective', 'rma_swap_out') THEN
        RAISE EXCEPTION 'Loại biến động kho không hợp lệ: %.', v_kind;
    END IF;
    SELECT * INTO v_item FROM public.catalog_items c
     WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(v_sku)
     ORDER BY c.id
     LIMIT 1
       FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy vật tư có SKU % trên Cloud.', v_sku;
    END IF;

    -- The item is locked, so a retry of the same event waits for the first
    -- and then finds its movement.
    IF v_event IS NOT NULL THEN
        SELECT m.stock_after INTO v_after FROM public.inventory_movements m WHERE m.event_id = v_event;
        IF FOUND THEN
            RETURN pg_catalog.to_json(v_after);
        END IF;
    END IF;

    v_stock := v_item.stock_qty;
    v_hold := v_item.warranty_hold_qty;
    v_cost := v_item.cost_price;
    IF v_kind IN ('in', 'quote_release', 'po_receipt', 'return_good') THEN
        v_delta := p_qty;
        v_stock := v_stock + p_qty;
    ELSIF v_kind = 'adjust' THEN
        v_delta := p_qty - v_stock;
        v_stock := p_qty;
    ELSIF v_kind = 'return_defective' THEN
        v_delta := p_qty;
        v_hold := v_hold + p_qty;
    ELSE
        v_delta := -p_qty;
        v_stock := v_stock - p_qty;
    END IF;
    v_unit_cost := CASE WHEN p_unit_cost IS NOT NULL AND p_unit_cost > 0 THEN p_unit_cost ELSE v_item.cost_price END;
    IF p_unit_cost IS NOT NULL AND p_unit_cost > 0 AND v_kind IN ('in', 'adjust', 'po_receipt') AND v_delta > 0 THEN
        v_base := greatest(v_item.stock_qty, 0);
        v_cost := pg_catalog.round(((v_base * v_item.cost_price + v_delta * p_unit_cost) / (v_base + v_delta))::numeric)::bigint;
    END IF;

    SELECT p.email INTO v_actor FROM public.user_profiles p WHERE p.id = auth.uid();
    INSERT INTO public.inventory_movements (
        catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, unit_cost,
        reference_code, note, actor_email, event_id, created_by)
    VALUES (
        v_item.id, v_item.sku, v_item.name, v_kind, v_delta, v_stock, v_unit_cost,
        coalesce(p_reference_code, ''), coalesce(p_note, ''), coalesce(v_actor, ''), v_event, auth.uid())
    ON CONFLICT (event_id) WHERE event_id <> '' DO NOTHING
    RETURNING id INTO v_id;
    IF v_id IS NULL THEN
        SELECT m.stock_after INTO v_after FROM public.inventory_movements m WHERE m.event_id = v_event;
        RETURN pg_catalog.to_json(v_after);
    END IF;

    UPDATE public.catalog_items c
       SET stock_qty = v_stock, warranty_hold_qty = v_hold, cost_price = v_cost
     WHERE c.id = v_item.id;
    RETURN pg_catalog.to_json(v_stock);
END
$$;

-- Purchasing's answer to a sourcing request: the supplier, the prices and
-- the status on the request and its quotation line; with p_update_catalog,
-- the catalog item takes the new sourcing cost and supplier.
CREATE OR REPLACE FUNCTION public.respond_sourcing_request(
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
DECLARE
    v_status pg_catalog.text := coalesce(nullif(pg_catalog.lower(pg_catalog.btrim(coalesce(p_status, ''))), ''), 'priced');
    v_quotes pg_catalog.text := coalesce(nullif(pg_catalog.btrim(coalesce(p_vendor_quotes_json, '')), ''), '[]');
    v_cost bigint := greatest(coalesce(p_cost_price, 0), 0);
    v_floor bigint := greatest(coalesce(p_floor_price, 0), 0);
    v_request public.sourcing_requests%ROWTYPE;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role('Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền trả giá hỏi hàng nội bộ.');
    END IF;
    IF p_request_id IS NULL OR p_request_id <= 0 THEN
        RAISE EXCEPTION 'Mã yêu cầu hỏi giá (request_id) không hợp lệ.';
    END IF;
    IF v_status NOT IN ('priced', 'no_source') THEN
        RAISE EXCEPTION 'Trạng thái trả giá không hợp lệ: % (chỉ hỗ trợ priced, no_source).', v_status;
    END IF;
    BEGIN
        IF pg_catalog.jsonb_typeof(v_quotes::pg_catalog.jsonb) <> 'array' THEN
            RAISE EXCEPTION 'Danh sách báo giá nhà cung cấp phải là một danh sách JSON.';
        END IF;
    EXCEPTION WHEN invalid_text_representation THEN
        RAISE EXCEPTION 'Danh sách báo giá nhà cung cấp phải là một danh sách JSON.';
    END;
    IF p_supplier_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM public.suppliers s WHERE s.id = p_supplier_id) THEN
        RAISE EXCEPTION 'Không tìm thấy nhà cung cấp id=% trên Cloud.', p_supplier_id;
    END IF;

    UPDATE public.sourcing_requests r
       SET status = v_status,
           supplier_id = p_supplier_id,
           supplier_name = pg_catalog.btrim(coalesce(p_supplier_name, '')),
           cost_price = v_cost,
           vendor_quote_ref = pg_catalog.btrim(coalesce(p_vendor_quote_ref, '')),
           vendor_quotes_json = v_quotes,
           suggested_sell_price = greatest(coalesce(p_suggested_sell_price, 0), 0),
           floor_price = v_floor,
           lead_time = pg_catalog.btrim(coalesce(p_lead_time, '')),
           price_valid_until = pg_catalog.btrim(coalesce(p_price_valid_until, '')),
           public_note = pg_catalog.btrim(coalesce(p_public_note, '')),
           responded_by = public.app_user_name()
     WHERE r.id = p_request_id
    RETURNING * INTO v_request;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy yêu cầu hỏi giá id=% trên Cloud.', p_request_id;
    END IF;

    IF v_request.quote_item_id IS NOT NULL THEN
        UPDATE public.quote_items i
           SET sourcing_status = v_status,
               cost_price = CASE WHEN v_status = 'priced' THEN v_cost ELSE i.cost_price END,
               floor_price = CASE WHEN v_status = 'priced' THEN v_floor ELSE i.floor_price END,
               price_valid_until = CASE WHEN v_status = 'priced' THEN v_request.price_valid_until
                                        ELSE i.price_valid_until END
         WHERE i.id = v_request.quote_item_id;
    END IF;
    IF coalesce(p_update_catalog, false) AND v_status = 'priced' THEN
        UPDATE public.catalog_items c
           SET latest_sourcing_cost = v_cost,
               preferred_supplier_id = coalesce(p_supplier_id, c.preferred_supplier_id)
         WHERE (v_request.catalog_item_id IS NOT NULL AND c.id = v_request.catalog_item_id)
            OR (v_request.catalog_item_id IS NULL AND pg_catalog.btrim(v_request.sku) <> ''
                AND pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(pg_catalog.btrim(v_request.sku)));
    END IF;
    RETURN pg_catalog.json_build_object('request_id', v_request.id, 'status', v_request.status,
                                        'updated_at', public.app_utc_text(v_request.updated_at));
END
$$;

-- The standard SKU and unit of a sourcing request; a blank value keeps the
-- stored one.
CREATE OR REPLACE FUNCTION public.standardize_sourcing_item_meta(
    p_request_id bigint,
    p_sku text DEFAULT NULL,
    p_unit text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_request public.sourcing_requests%ROWTYPE;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền chuẩn hóa SKU/ĐVT hỏi hàng nội bộ.');
    END IF;
    IF p_request_id IS NULL OR p_request_id <= 0 THEN
        RAISE EXCEPTION 'Mã yêu cầu hỏi giá (request_id) không hợp lệ.';
    END IF;
    UPDATE public.sourcing_requests r
       SET sku = coalesce(nullif(pg_catalog.btrim(coalesce(p_sku, '')), ''), r.sku),
           unit = coalesce(nullif(pg_catalog.btrim(coalesce(p_unit, '')), ''), r.unit)
     WHERE r.id = p_request_id
    RETURNING * INTO v_request;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy yêu cầu hỏi giá id=% trên Cloud.', p_request_id;
    END IF;
    RETURN pg_catalog.json_build_object('request_id', v_request.id, 'sku', v_request.sku, 'unit', v_request.unit);
END
$$;

-- A delivery note waiting for the warehouse to dispatch it, with its lines;
-- answers {"dn_id": …}. The same code asked again by its creator for the
-- same order (a retry after a lost reply) answers the note it made; a code
-- another creator or another order holds is a conflict (409).
CREATE OR REPLACE FUNCTION public.request_pending_dispatch_dn_rpc(
    p_dn_code text,
    p_so_id bigint,
    p_delivery_date text DEFAULT '',
    p_receiver_name text DEFAULT '',
    p_note text DEFAULT '',
    p_lines jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := pg_catalog.btrim(coalesce(p_dn_code, ''));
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
    SELECT * INTO v_so FROM public.sales_orders so WHERE so.id = p_so_id FOR UPDATE;
    IF NOT FOUND OR (public.app_role() = 'sales' AND NOT public.app_sales_sees_order_id(p_so_id)) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_so_id;
    END IF;

    -- The order is locked, so a retry waits for the first request and then
    -- finds its note.
    SELECT * INTO v_existing FROM public.delivery_notes d WHERE d.dn_code = v_code;
    IF FOUND THEN
        IF v_existing.so_id = p_so_id AND v_existing.created_by IS NOT DISTINCT FROM auth.uid() THEN
            RETURN pg_catalog.json_build_object('dn_id', v_existing.id);
        END IF;
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format('Mã phiếu xuất kho %s đã được dùng cho một phiếu khác trên Cloud.', v_code);
    END IF;

    INSERT INTO public.delivery_notes (
        dn_code, so_id, so_code, customer_id, customer_name, delivery_date, receiver_name,
        status, dispatch_state, note, created_by)
    VALUES (
        v_code, v_so.id, v_so.so_code, v_so.customer_id, v_so.customer_name,
        pg_catalog.btrim(coalesce(p_delivery_date, '')), pg_catalog.btrim(coalesce(p_receiver_name, '')),
        'draft', 'pending_dispatch', pg_catalog.btrim(coalesce(p_note, '')), auth.uid())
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

-- A supplier's payment terms, bank account and default input VAT. The
-- server stamps the change with its own clock; p_updated_at, the program's
-- local change time, is accepted for the record but never moves it.
CREATE OR REPLACE FUNCTION public.update_supplier_finance_fields_rpc(
    p_supplier_id bigint,
    p_payment_terms text DEFAULT '',
    p_bank_bin text DEFAULT '',
    p_bank_account_no text DEFAULT '',
    p_bank_account_holder text DEFAULT '',
    p_updated_at text DEFAULT '',
    p_default_vat_percent integer DEFAULT 10)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_supplier public.suppliers%ROWTYPE;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật thông tin tài chính NCC.');
    END IF;
    IF p_supplier_id IS NULL OR p_supplier_id <= 0 THEN
        RAISE EXCEPTION 'Mã nhà cung cấp trên Cloud (supplier_cloud_id) không hợp lệ.';
    END IF;
    UPDATE public.suppliers s
       SET payment_terms = pg_catalog.btrim(coalesce(p_payment_terms, '')),
           bank_bin = pg_catalog.btrim(coalesce(p_bank_bin, '')),
           bank_account_no = pg_catalog.btrim(coalesce(p_bank_account_no, '')),
           bank_account_holder = pg_catalog.btrim(coalesce(p_bank_account_holder, '')),
           default_vat_percent = least(greatest(coalesce(p_default_vat_percent, 10), 0), 100)
     WHERE s.id = p_supplier_id
    RETURNING * INTO v_supplier;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy nhà cung cấp id=% trên Cloud.', p_supplier_id;
    END IF;
    RETURN pg_catalog.json_build_object('supplier_id', v_supplier.id,
                                        'updated_at', public.app_utc_text(v_supplier.updated_at));
END
$$;

REVOKE ALL ON FUNCTION
    public.deduct_quote_inventory(text, integer),
    public.record_inventory_movement(text, text, double precision, text, text, text, bigint),
    public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text, text, text,
                                    text, boolean),
    public.standardize_sourcing_item_meta(bigint, text, text),
    public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb),
    public.update_supplier_finance_fields_rpc(bigint, text, text, text, text, text, integer)
FROM PUBLIC, anon;

GRANT EXECUTE ON FUNCTION
    public.deduct_quote_inventory(text, integer),
    public.record_inventory_movement(text, text, double precision, text, text, text, bigint),
    public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text, text, text,
                                    text, boolean),
    public.standardize_sourcing_item_meta(bigint, text, text),
    public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb),
    public.update_supplier_finance_fields_rpc(bigint, text, text, text, text, text, integer)
TO authenticated;
