-- The cloud's catalog counts the stock its sales orders hold.
--
-- An order's lines came up holding their reservation while the catalog row
-- stayed at 0 reserved (only the release of a cancelled order ever wrote
-- it), so the installation that reserved showed "18 (G:2)" and every other
-- one showed 20 free. Now the item's reserved quantity is the sum of what
-- the sales-order lines naming it (by id, else by SKU) hold, recomputed
-- whenever a line is added, changes its reservation or its item, or goes.
-- That recompute is no edit of the item: a change of nothing but the
-- reserved quantity keeps the item's edit time, so an edit made meanwhile
-- on an installation still goes up, and the new figure reaches every
-- installation by the pull mark.

-- The lines naming an item: by catalog id, or by SKU for a line without one.
CREATE INDEX IF NOT EXISTS sales_order_items_catalog_item ON public.sales_order_items (catalog_item_id);
CREATE INDEX IF NOT EXISTS sales_order_items_sku_key ON public.sales_order_items
    ((pg_catalog.lower(pg_catalog.btrim(sku)))) WHERE catalog_item_id IS NULL;

CREATE OR REPLACE FUNCTION public.app_recount_catalog_reservation(p_catalog_item_id bigint, p_sku text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item pg_catalog.int8 := p_catalog_item_id;
    v_key pg_catalog.text;
    v_held double precision;
BEGIN
    IF v_item IS NULL AND pg_catalog.btrim(coalesce(p_sku, '')) <> '' THEN
        SELECT c.id INTO v_item FROM public.catalog_items c
         WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(pg_catalog.btrim(p_sku))
           AND pg_catalog.btrim(c.sku) <> ''
         ORDER BY c.id LIMIT 1;
    END IF;
    IF v_item IS NULL THEN
        RETURN;
    END IF;
    SELECT pg_catalog.lower(pg_catalog.btrim(c.sku)) INTO v_key FROM public.catalog_items c WHERE c.id = v_item;
    SELECT coalesce(pg_catalog.sum(greatest(i.reserved_qty, 0)), 0) INTO v_held
      FROM public.sales_order_items i
     WHERE i.catalog_item_id = v_item
        OR (i.catalog_item_id IS NULL AND coalesce(v_key, '') <> ''
            AND pg_catalog.lower(pg_catalog.btrim(i.sku)) = v_key);
    -- Unchanged, the row is left alone: no stamp, no pull mark.
    UPDATE public.catalog_items c SET reserved_qty = v_held
     WHERE c.id = v_item AND c.reserved_qty IS DISTINCT FROM v_held;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_catalog_reservation(bigint, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_recount_line_reservation() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        IF TG_OP = 'DELETE' OR NEW.reserved_qty IS DISTINCT FROM OLD.reserved_qty
           OR NEW.catalog_item_id IS DISTINCT FROM OLD.catalog_item_id OR NEW.sku IS DISTINCT FROM OLD.sku THEN
            PERFORM public.app_recount_catalog_reservation(OLD.catalog_item_id, OLD.sku);
        END IF;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        IF TG_OP = 'INSERT' OR NEW.reserved_qty IS DISTINCT FROM OLD.reserved_qty
           OR NEW.catalog_item_id IS DISTINCT FROM OLD.catalog_item_id OR NEW.sku IS DISTINCT FROM OLD.sku THEN
            PERFORM public.app_recount_catalog_reservation(NEW.catalog_item_id, NEW.sku);
        END IF;
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_line_reservation() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_60_recount_reservation AFTER INSERT OR UPDATE OR DELETE ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_recount_line_reservation();

-- After the stamp (zarem_10), before the pull mark (zarem_90).
CREATE OR REPLACE FUNCTION public.app_keep_catalog_edit_time() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    ignored constant text[] := ARRAY['reserved_qty', 'updated_at', 'created_at', 'pull_mark'];
BEGIN
    IF NEW.reserved_qty IS DISTINCT FROM OLD.reserved_qty
       AND (pg_catalog.to_jsonb(NEW) - ignored) = (pg_catalog.to_jsonb(OLD) - ignored) THEN
        NEW.updated_at := OLD.updated_at;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_catalog_edit_time() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_50_keep_edit_time BEFORE UPDATE ON public.catalog_items
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_catalog_edit_time();

-- Items already on the cloud start from the orders they hold.
DO $$
DECLARE
    v pg_catalog.int8;
BEGIN
    FOR v IN SELECT c.id FROM public.catalog_items c LOOP
        PERFORM public.app_recount_catalog_reservation(v, NULL);
    END LOOP;
END
$$;
