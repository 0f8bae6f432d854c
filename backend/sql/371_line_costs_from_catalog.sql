-- A line that arrives without a cost takes the catalog's.
--
-- Sales holds no costs, so a Sales quotation's lines came up with cost 0
-- and the order made from it with an estimated cost of 0: the review note
-- said every line "chưa có giá vốn" and a Manager approving it read a
-- margin of 100 %. Now a quotation line or a sales-order line stored
-- without a cost (below 1 đ) that names a catalog item (by id, else by SKU)
-- takes that item's cost, or its latest sourcing cost when it has none, as
-- it is stored, whoever writes it. Sales still reads 0 through the masked
-- views. A line that carries its own cost keeps it.

-- The catalog cost of a line's item; 0 when the line names none or the
-- item has no cost. It and the triggers run as their owner: Sales may not
-- read the costs they fill in, nor call this to read one.
CREATE OR REPLACE FUNCTION public.app_catalog_cost_of_line(p_catalog_item_id bigint, p_sku text) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_cost pg_catalog.int8;
BEGIN
    IF p_catalog_item_id IS NOT NULL THEN
        SELECT CASE WHEN c.cost_price > 0 THEN c.cost_price ELSE greatest(c.latest_sourcing_cost, 0) END
          INTO v_cost
          FROM public.catalog_items c WHERE c.id = p_catalog_item_id;
    END IF;
    IF v_cost IS NULL AND pg_catalog.btrim(coalesce(p_sku, '')) <> '' THEN
        SELECT CASE WHEN c.cost_price > 0 THEN c.cost_price ELSE greatest(c.latest_sourcing_cost, 0) END
          INTO v_cost
          FROM public.catalog_items c
         WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(pg_catalog.btrim(p_sku))
           AND pg_catalog.btrim(c.sku) <> ''
         ORDER BY c.id LIMIT 1;
    END IF;
    RETURN coalesce(v_cost, 0);
END
$$;
REVOKE ALL ON FUNCTION public.app_catalog_cost_of_line(bigint, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_fill_quote_line_cost() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF coalesce(NEW.cost_price, 0) < 1 THEN
        NEW.cost_price := public.app_catalog_cost_of_line(NEW.catalog_item_id, NEW.sku);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_fill_quote_line_cost() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_fill_sales_order_line_cost() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF coalesce(NEW.estimated_cost_price, 0) < 1 THEN
        NEW.estimated_cost_price := public.app_catalog_cost_of_line(NEW.catalog_item_id, NEW.sku);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_fill_sales_order_line_cost() FROM PUBLIC, anon, authenticated;

-- After the column guards (zarem_30_…), which refuse a cost Sales sends.
CREATE TRIGGER zarem_40_fill_line_cost BEFORE INSERT ON public.quote_items
    FOR EACH ROW EXECUTE FUNCTION public.app_fill_quote_line_cost();
CREATE TRIGGER zarem_40_fill_line_cost BEFORE INSERT ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_fill_sales_order_line_cost();
