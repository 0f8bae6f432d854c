-- A catalog item's edit is written only onto the version it was made on.
--
-- The batch wrote every item it carried over the stored one, so a price
-- another user saved after this installation's edit began (or while its
-- batch was on the way) was replaced without a word. An item may now carry
-- `base_updated_at`, the cloud's `updated_at` of the version its edit was
-- made on: when the stored item has moved on since, nothing of the batch is
-- written and the refusal names the item's SKU in its detail (hint
-- `catalog_item_version_moved`), so the sender gives that item way and sends
-- the rest again. An item without a base (a new one, or a sender of an
-- earlier build) is written as before.

CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_metadata_body(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item pg_catalog.jsonb;
    v_sku pg_catalog.text;
    v_base pg_catalog.timestamptz;
    v_count pg_catalog.int4 := 0;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền cập nhật danh mục vật tư lên Cloud.');
    END IF;
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách vật tư gửi lên Cloud không hợp lệ.';
    END IF;

    FOR v_item IN SELECT e.value FROM pg_catalog.jsonb_array_elements(p_items) AS e LOOP
        IF pg_catalog.jsonb_typeof(v_item) <> 'object' THEN
            RAISE EXCEPTION 'Danh sách vật tư gửi lên Cloud không hợp lệ.';
        END IF;
        v_sku := pg_catalog.btrim(coalesce(v_item ->> 'sku', ''));
        IF v_sku = '' THEN
            RAISE EXCEPTION 'Mã SKU vật tư không được để trống khi đồng bộ danh mục lên Cloud.';
        END IF;
        v_base := public.app_cost_stamp_time(v_item ->> 'base_updated_at');

        INSERT INTO public.catalog_items AS c (
            sku, name, category, unit, cost_price, latest_sourcing_cost, sell_price, floor_price,
            cost_updated_at, stock_qty, min_stock_qty, serial_tracked, preferred_supplier_id, bin_location,
            custom_fields, description, image_hash)
        VALUES (
            v_sku,
            coalesce(v_item ->> 'name', ''),
            coalesce(v_item ->> 'category', ''),
            coalesce(nullif(pg_catalog.btrim(coalesce(v_item ->> 'unit', '')), ''), 'Cái'),
            greatest(coalesce((v_item ->> 'cost_price')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'latest_sourcing_cost')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'sell_price')::pg_catalog.int8, 0), 0),
            greatest(coalesce((v_item ->> 'floor_price')::pg_catalog.int8, 0), 0),
            coalesce(v_item ->> 'cost_updated_at', ''),
            greatest(coalesce((v_item ->> 'stock_qty')::pg_catalog.float8, 0), 0),
            greatest(coalesce((v_item ->> 'min_stock_qty')::pg_catalog.float8, 0), 0),
            coalesce((v_item ->> 'serial_tracked')::pg_catalog.bool, false),
            (v_item ->> 'preferred_supplier_id')::pg_catalog.int8,
            coalesce(v_item ->> 'bin_location', ''),
            CASE WHEN pg_catalog.jsonb_typeof(v_item -> 'custom_fields') = 'object'
                 THEN v_item -> 'custom_fields' ELSE '{}'::pg_catalog.jsonb END,
            coalesce(v_item ->> 'description', ''),
            coalesce(v_item ->> 'image_hash', ''))
        ON CONFLICT ((pg_catalog.lower(pg_catalog.btrim(sku)))) WHERE pg_catalog.btrim(sku) <> ''
        DO UPDATE SET
            sku = excluded.sku,
            name = excluded.name,
            category = excluded.category,
            unit = excluded.unit,
            cost_price = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                              THEN excluded.cost_price ELSE c.cost_price END,
            latest_sourcing_cost = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                                        THEN excluded.latest_sourcing_cost ELSE c.latest_sourcing_cost END,
            sell_price = excluded.sell_price,
            floor_price = excluded.floor_price,
            cost_updated_at = CASE WHEN public.app_catalog_cost_sent_newer(v_item, c.cost_updated_at)
                                   THEN excluded.cost_updated_at ELSE c.cost_updated_at END,
            min_stock_qty = excluded.min_stock_qty,
            serial_tracked = excluded.serial_tracked,
            preferred_supplier_id = excluded.preferred_supplier_id,
            bin_location = excluded.bin_location,
            custom_fields = excluded.custom_fields,
            description = excluded.description,
            image_hash = excluded.image_hash
        WHERE v_base IS NULL OR c.updated_at = v_base;
        IF NOT FOUND THEN
            -- The item is locked by the upsert and was left as it stands.
            RAISE EXCEPTION USING
                ERRCODE = 'P0001',
                MESSAGE = pg_catalog.format(
                    'Vật tư %s đã được người khác lưu trên Cloud trước khi thay đổi này được gửi lên.', v_sku),
                DETAIL = v_sku,
                HINT = 'catalog_item_version_moved';
        END IF;
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_body(jsonb) FROM PUBLIC, anon, authenticated;
