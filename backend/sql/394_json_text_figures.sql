-- Amounts and quantities inside JSON text held no bounds: a goods receipt
-- whose `lines_json` held a unit cost of -5,000,000 đ and a line value of
-- 2^63-1 was stored and kept for good (a receipt is never edited), and a
-- sourcing reply's `vendor_quotes_json` (respond_sourcing_request) took unit
-- costs of -7,000,000 and 2^63-1. The columns beside them hold 0 to 10^12
-- (353, 385); the figures inside the text now hold the same: an amount is a
-- whole number of đồng from 0 to 10^12, a quantity a number from 0 to
-- 10^12, in an element's object form or its positional one. A write of
-- such a text beyond them is refused (22023) naming the element, the key,
-- the value and the column, on every path, the owner's too. Rows already
-- stored are left as they are; the program sets such a row aside on pull.
--
-- tests/cases/json_text_bounds.json names every JSON column of the cloud
-- and the keys of each that hold figures; the program's reader runs the
-- same cases.

-- The keys of one column's elements that hold amounts and quantities, and
-- the order of the keys in an element's positional form.
CREATE OR REPLACE FUNCTION public.app_json_figure_keys(p_table text, p_column text,
                                                       OUT amounts text[], OUT quantities text[], OUT slots text[])
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN (p_table, p_column) = ('goods_receipts', 'lines_json') THEN ARRAY['unit_cost', 'line_value']
                WHEN (p_table, p_column) = ('sourcing_requests', 'vendor_quotes_json') THEN ARRAY['unit_cost']
                ELSE ARRAY[]::text[] END,
           CASE WHEN (p_table, p_column) = ('goods_receipts', 'lines_json') THEN ARRAY['received_qty', 'rejected_qty']
                ELSE ARRAY[]::text[] END,
           CASE WHEN (p_table, p_column) = ('goods_receipts', 'lines_json')
                    THEN ARRAY['po_item_id', 'catalog_item_id', 'sku', 'item_name', 'unit', 'received_qty',
                               'rejected_qty', 'unit_cost', 'line_value']
                WHEN (p_table, p_column) = ('sourcing_requests', 'vendor_quotes_json')
                    THEN ARRAY['supplier_id', 'supplier_name', 'unit_cost', 'lead_time', 'quote_ref', 'note']
                ELSE ARRAY[]::text[] END
$$;
REVOKE ALL ON FUNCTION public.app_json_figure_keys(text, text) FROM PUBLIC, anon, authenticated;

-- The first figure of a JSON list beyond its bounds, or none. A text that
-- is not a JSON list holds no figure to judge here. The values are read
-- as written (json, not jsonb): 1.0 and 1e3 are not whole đồng, as the
-- program reads them.
CREATE OR REPLACE FUNCTION public.app_json_figure_out_of_bounds(p_table text, p_column text, p_text text,
                                                                OUT ord bigint, OUT key text, OUT raw text,
                                                                OUT is_amount boolean)
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_keys record := public.app_json_figure_keys(p_table, p_column);
    v_doc pg_catalog.json;
BEGIN
    IF pg_catalog.cardinality(v_keys.amounts) + pg_catalog.cardinality(v_keys.quantities) = 0 THEN
        RETURN;
    END IF;
    BEGIN
        v_doc := p_text::pg_catalog.json;
    EXCEPTION WHEN invalid_text_representation THEN
        RETURN;
    END;
    IF pg_catalog.json_typeof(v_doc) IS DISTINCT FROM 'array' THEN
        RETURN;
    END IF;
    SELECT f.ord, f.key, f.raw, f.is_amount INTO ord, key, raw, is_amount
      FROM (SELECT e.ord, v.key, v.value::pg_catalog.text AS raw, v.key = ANY (v_keys.amounts) AS is_amount,
                   pg_catalog.json_typeof(v.value) AS kind, v.n
              FROM pg_catalog.json_array_elements(v_doc) WITH ORDINALITY AS e (item, ord)
             CROSS JOIN LATERAL (
                   SELECT o.key, o.value, 0::bigint AS n FROM pg_catalog.json_each(e.item) o
                    WHERE pg_catalog.json_typeof(e.item) = 'object'
                   UNION ALL
                   SELECT v_keys.slots[a.n], a.value, a.n FROM pg_catalog.json_array_elements(e.item) WITH ORDINALITY AS a (value, n)
                    WHERE pg_catalog.json_typeof(e.item) = 'array') AS v
             WHERE v.key = ANY (v_keys.amounts || v_keys.quantities)) AS f
     WHERE CASE WHEN f.kind <> 'number' THEN true
                WHEN f.is_amount AND NOT (f.raw ~ '^-?[0-9]+$') THEN true
                ELSE f.raw::numeric < 0 OR f.raw::numeric > 1000000000000 END
     ORDER BY f.ord, f.n
     LIMIT 1;
END
$$;
REVOKE ALL ON FUNCTION public.app_json_figure_out_of_bounds(text, text, text) FROM PUBLIC, anon, authenticated;

-- TG_ARGV: the table's JSON text columns that hold figures.
CREATE OR REPLACE FUNCTION public.app_refuse_unbounded_json_figures() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW);
    v_old pg_catalog.jsonb := CASE WHEN TG_OP = 'UPDATE' THEN pg_catalog.to_jsonb(OLD) END;
    v_column pg_catalog.text;
    v_bad record;
BEGIN
    FOREACH v_column IN ARRAY TG_ARGV LOOP
        CONTINUE WHEN v_old IS NOT NULL AND (v_row -> v_column) IS NOT DISTINCT FROM (v_old -> v_column);
        v_bad := public.app_json_figure_out_of_bounds(TG_TABLE_NAME, v_column, v_row ->> v_column);
        IF v_bad.key IS NOT NULL THEN
            RAISE EXCEPTION USING ERRCODE = '22023', TABLE = TG_TABLE_NAME, COLUMN = v_column,
                MESSAGE = pg_catalog.format('Giá trị %s của %s ở phần tử thứ %s (cột %s, bảng %s) không hợp lệ: phải là %s.',
                                            pg_catalog.left(v_bad.raw, 40), v_bad.key, v_bad.ord, v_column, TG_TABLE_NAME,
                                            CASE WHEN v_bad.is_amount THEN 'số nguyên từ 0 đến 1000000000000'
                                                 ELSE 'số từ 0 đến 1000000000000' END);
        END IF;
    END LOOP;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_unbounded_json_figures() FROM PUBLIC, anon, authenticated;

-- After the table's other row triggers, so the text judged is the one stored.
CREATE TRIGGER zarem_88_bounded_json_figures BEFORE INSERT OR UPDATE ON public.goods_receipts
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_unbounded_json_figures('lines_json');
CREATE TRIGGER zarem_88_bounded_json_figures BEFORE INSERT OR UPDATE ON public.sourcing_requests
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_unbounded_json_figures('vendor_quotes_json');
