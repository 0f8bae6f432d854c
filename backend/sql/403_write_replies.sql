-- A write says what it did: the version it left and, for a catalog item's
-- cost, whether the cost it carried was taken.
--
-- The catalog batch answered with a count, so a sender learnt neither the
-- `updated_at` its items were left at (it read them back afterwards, and a
-- save another user made in between became the sender's base) nor that the
-- cost it sent had given way to a cost another user set first on the cloud:
-- that user's cost stayed and the later one was told nothing. A caller that
-- asks for the report (`p_report`) now gets one object per item it sent:
-- its SKU, id, the `updated_at` the write left and `cost_kept`, false when
-- the item carried a cost the cloud did not take. A caller of before sends
-- no `p_report` and gets the count as ever.
--
-- The parameter is added to the one procedure rather than beside it, so the
-- name keeps a single signature.

CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_report(p_items jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item pg_catalog.jsonb;
    v_sku pg_catalog.text;
    v_base pg_catalog.timestamptz;
    v_row record;
    v_cost_sent boolean;
    v_report pg_catalog.jsonb := '[]'::pg_catalog.jsonb;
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
        v_cost_sent := v_item ? 'cost_price' AND pg_catalog.jsonb_typeof(v_item -> 'cost_price') <> 'null';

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
        WHERE v_base IS NULL OR c.updated_at = v_base
        RETURNING c.id, c.updated_at, c.cost_price, c.latest_sourcing_cost INTO v_row;
        IF NOT FOUND THEN
            -- The item is locked by the upsert and was left as it stands.
            RAISE EXCEPTION USING
                ERRCODE = 'P0001',
                MESSAGE = pg_catalog.format(
                    'Vật tư %s đã được người khác lưu trên Cloud trước khi thay đổi này được gửi lên.', v_sku),
                DETAIL = v_sku,
                HINT = 'catalog_item_version_moved';
        END IF;
        -- Kept is what the user sees: the cloud holds the cost he sent (the
        -- stamp is the server's to set, so it tells nothing of whose it is).
        v_report := v_report || pg_catalog.jsonb_build_array(pg_catalog.jsonb_build_object(
            'sku', v_sku,
            'id', v_row.id,
            'updated_at', v_row.updated_at,
            'cost_kept', NOT v_cost_sent
                         OR (v_row.cost_price = greatest(coalesce((v_item ->> 'cost_price')::pg_catalog.int8, 0), 0)
                             AND v_row.latest_sourcing_cost
                                 = greatest(coalesce((v_item ->> 'latest_sourcing_cost')::pg_catalog.int8, 0), 0))));
    END LOOP;
    RETURN v_report;
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_report(jsonb) FROM PUBLIC, anon, authenticated;

-- The count 393's body gave, from the one loop above.
CREATE OR REPLACE FUNCTION public.app_upsert_catalog_items_metadata_body(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN pg_catalog.jsonb_array_length(public.app_upsert_catalog_items_report(p_items));
END
$$;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_body(jsonb) FROM PUBLIC, anon, authenticated;

DROP FUNCTION public.upsert_catalog_items_metadata(jsonb);

CREATE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb, p_report boolean DEFAULT false)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_report pg_catalog.jsonb;
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    PERFORM public.app_refuse_unbounded(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    v_report := public.app_upsert_catalog_items_report(public.app_catalog_items_in_sku_order(p_items));
    IF coalesce(p_report, false) THEN
        RETURN v_report::pg_catalog.json;
    END IF;
    RETURN pg_catalog.to_json(pg_catalog.jsonb_array_length(v_report));
END
$$;
REVOKE ALL ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) TO authenticated;
