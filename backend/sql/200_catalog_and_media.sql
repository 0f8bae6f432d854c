-- The catalog written by the synchronisation, and the item pictures.
--
-- Every installation sends its new and changed catalog items in batches
-- through upsert_catalog_items_metadata. An item is its SKU: the same SKU in
-- another letter case or with blanks around it is the same item, so the
-- procedure matches on lower(btrim(sku)) and a unique index of that form
-- keeps two installations from creating one item twice. Items without a SKU
-- arrive under their generated "AUTO-" code, so no blank SKU is ever sent.
--
-- Stock is the ledger's: an item's stock changes only through
-- record_inventory_movement, which every installation posts each movement
-- to. The batch carries the sender's stock so that a new item starts at its
-- opening stock, but for an item that already exists that value is a copy,
-- possibly from before movements that other installations posted since;
-- writing it would undo them. So the procedure sets stock_qty only when it
-- creates the item.

-- Fails on a project that already holds two items whose SKUs differ only in
-- letter case or blanks; rename one of them, then apply this file again.
CREATE UNIQUE INDEX catalog_items_sku_key ON public.catalog_items (pg_catalog.lower(pg_catalog.btrim(sku)))
    WHERE pg_catalog.btrim(sku) <> '';

CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item pg_catalog.jsonb;
    v_sku pg_catalog.text;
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
            cost_price = excluded.cost_price,
            latest_sourcing_cost = excluded.latest_sourcing_cost,
            sell_price = excluded.sell_price,
            floor_price = excluded.floor_price,
            cost_updated_at = excluded.cost_updated_at,
            min_stock_qty = excluded.min_stock_qty,
            serial_tracked = excluded.serial_tracked,
            preferred_supplier_id = excluded.preferred_supplier_id,
            bin_location = excluded.bin_location,
            custom_fields = excluded.custom_fields,
            description = excluded.description,
            image_hash = excluded.image_hash;
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
END
$$;

REVOKE EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb) TO authenticated;

-- The pictures: one private bucket, one object per picture named by its
-- content hash. Admin, Manager and Purchasing, who edit the catalog, list,
-- read and upload (an upload of a hash already there replaces the same
-- bytes); Sales and the Accountant read. Listing and reading are both reads
-- of storage.objects, so Sales and the Accountant may see the names as
-- well: hashes, which say nothing about the pictures. Nothing is deleted.
INSERT INTO storage.buckets (id, name, public) VALUES ('product-media', 'product-media', false)
    ON CONFLICT (id) DO NOTHING;

CREATE POLICY product_media_read ON storage.objects FOR SELECT TO authenticated
    USING (bucket_id = 'product-media'
           AND public.app_role() IN ('admin', 'manager', 'purchasing', 'sales', 'accountant'));
CREATE POLICY product_media_insert ON storage.objects FOR INSERT TO authenticated
    WITH CHECK (bucket_id = 'product-media' AND public.app_role() IN ('admin', 'manager', 'purchasing'));
CREATE POLICY product_media_update ON storage.objects FOR UPDATE TO authenticated
    USING (bucket_id = 'product-media' AND public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (bucket_id = 'product-media' AND public.app_role() IN ('admin', 'manager', 'purchasing'));

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
