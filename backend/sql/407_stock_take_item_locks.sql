-- A quotation's stock take beside a write of order lines on the same items
-- died now and then on a deadlock. A line statement's foreign-key checks
-- take a key-share lock on each item its lines name, row by row in the
-- lines' order, which no one can know before the statement runs; the stock
-- take locked its items FOR UPDATE in id order, and FOR UPDATE waits for a
-- key share. Lines [Y, X] took Y, the stock take took X and waited for Y,
-- the lines waited for X. A release of an order's reservation is the same
-- writer: its movements' checks take the items in its lines' order.
--
-- The stock take changes an item's stock, never its key, and the item is
-- never deleted under it, so FOR NO KEY UPDATE is the strength it needs: it
-- still keeps out every other writer of the item (each of them takes at
-- least that lock) and waits for no key share. The body took each item FOR
-- UPDATE once more as it went, which, with the front's lock weakened,
-- became an upgrade that waited for the key shares of a release in
-- progress while that release waited at its commit for the stock take's
-- lock; it now asks for the same strength the front already holds.
-- The order stays as 387 and 391 made it: the quotation, then its items by
-- id, each once, before any change.

CREATE OR REPLACE FUNCTION public.app_deduct_quote_inventory_found(p_quote_code text, p_version integer DEFAULT 1)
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
           FOR NO KEY UPDATE;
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
REVOKE ALL ON FUNCTION public.app_deduct_quote_inventory_found(text, integer) FROM PUBLIC, anon, authenticated;

-- The quotation first, then its items in id order, at the strength the
-- body takes them.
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
         ORDER BY c.id FOR NO KEY UPDATE;
    END IF;
    RETURN public.app_deduct_quote_inventory_found(v_code, p_version);
END
$$;
