-- A catalog batch changes an item's cost only when it carries a cost changed
-- by its sender.
--
-- The batch used to write every cost it held over the stored one: a copy
-- whose costs had been blanked (a Sales user's masked copy, an installation
-- emptied at sign-out) went up with "cost_price":0 and a blank cost stamp
-- and wiped the cost on every installation, and a name edit carried the
-- sender's old cost over one another installation had set since. Now an
-- existing item keeps its cost group (cost, latest sourcing cost, cost
-- stamp) unless the batch's item holds the cost and a cost stamp that reads
-- as a time later than the stored one (or the stored one does not read).
-- Only Admin, Manager and Purchasing, who hold costs, send batches at all.
-- A new item still starts at what the batch gives.

-- A stamp as a time; NULL for a blank or unreadable one.
CREATE OR REPLACE FUNCTION public.app_cost_stamp_time(p_stamp text) RETURNS timestamptz
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_stamp IS NULL OR pg_catalog.btrim(p_stamp) = '' THEN
        RETURN NULL;
    END IF;
    RETURN pg_catalog.btrim(p_stamp)::pg_catalog.timestamptz;
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_cost_stamp_time(text) FROM PUBLIC, anon, authenticated;

-- Whether the batch's item replaces the stored cost group.
CREATE OR REPLACE FUNCTION public.app_catalog_cost_sent_newer(p_item jsonb, p_stored_stamp text) RETURNS boolean
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_sent pg_catalog.timestamptz;
    v_stored pg_catalog.timestamptz;
BEGIN
    IF NOT (p_item ? 'cost_price') OR pg_catalog.jsonb_typeof(p_item -> 'cost_price') = 'null' THEN
        RETURN false;
    END IF;
    v_sent := public.app_cost_stamp_time(p_item ->> 'cost_updated_at');
    IF v_sent IS NULL THEN
        RETURN false;
    END IF;
    v_stored := public.app_cost_stamp_time(p_stored_stamp);
    RETURN v_stored IS NULL OR v_sent > v_stored;
END
$$;
REVOKE ALL ON FUNCTION public.app_catalog_cost_sent_newer(jsonb, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_metadata_body(p_items jsonb)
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
            image_hash = excluded.image_hash;
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_body(jsonb) FROM PUBLIC, anon, authenticated;
