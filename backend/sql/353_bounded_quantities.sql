-- Finite but absurd numbers were stored in the columns of doubles: 1e308 as
-- a stock level, 1e44 as a Sales quotation line's quantity. No installation
-- takes such a row (the program reads a quantity from 0 to 10^12, a stock
-- level or change from -10^12, the most a user may type), and after a stock
-- adjustment to 1.797e308 every later movement of the item failed with
-- "value out of range".
--
-- Every column of doubles now holds what the program accepts: a quantity at
-- most 10^12 either way (a stock level, a movement's change and the stock
-- after it are signed; the sign of the other quantities stays what each
-- write makes it, as before: a warranty hold goes below zero through a
-- negative return), the settings' percents 0 to 100. Within them a sum of a
-- document's lines or a movement after another stays far inside a double's
-- and a bigint's range. The bounds are checked on the table, so
-- procedures, direct writes and the owner are held alike:
--
-- * a row trigger refuses a value beyond its column's bounds with the
--   value, the column and the table (22023), on every write of the column;
-- * a NOT VALID check of each column holds the bound should the trigger
--   ever be missing; like the finiteness checks, a project already holding
--   such a row still applies this file, and the row is refused only when it
--   is written again. NaN and the infinities are the finiteness checks'
--   alone, so each refusal keeps one name.
--
-- The procedures that take quantities in a list refuse a value beyond the
-- bound first, naming the element, its key and its value, before any work.
-- A non-finite value is left to the finiteness checks, which name it so.
--
-- tests/cases/number_bounds.json holds these figures for both the schema
-- tests and the program's tests.

CREATE OR REPLACE FUNCTION public.app_quantity_bounds(p_table text, p_column text, OUT low double precision,
                                                      OUT high double precision)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_table = 'company_settings' AND p_column LIKE '%\_pct' THEN 0::float8
                ELSE -1e12::float8 END,
           CASE WHEN p_table = 'company_settings' AND p_column LIKE '%\_pct' THEN 100::float8
                ELSE 1e12::float8 END
$$;
REVOKE ALL ON FUNCTION public.app_quantity_bounds(text, text) FROM PUBLIC, anon, authenticated;

-- TG_ARGV: the table's columns of doubles. Runs as its owner, so the
-- request roles need no right to the bounds.
CREATE OR REPLACE FUNCTION public.app_refuse_unbounded_quantities() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW);
    v_old pg_catalog.jsonb := CASE WHEN TG_OP = 'UPDATE' THEN pg_catalog.to_jsonb(OLD) END;
    v_column pg_catalog.text;
    v_value double precision;
    v_bounds record;
BEGIN
    FOREACH v_column IN ARRAY TG_ARGV LOOP
        -- A value the write leaves as it was is not this write's to judge.
        CONTINUE WHEN v_old IS NOT NULL AND (v_row -> v_column) IS NOT DISTINCT FROM (v_old -> v_column);
        v_value := (v_row ->> v_column)::double precision;
        CONTINUE WHEN v_value IS NULL OR v_value = 'NaN'::double precision
                   OR v_value = 'Infinity'::double precision OR v_value = '-Infinity'::double precision;
        v_bounds := public.app_quantity_bounds(TG_TABLE_NAME, v_column);
        IF v_value < v_bounds.low OR v_value > v_bounds.high THEN
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = pg_catalog.format('Giá trị %s của cột %s (bảng %s) nằm ngoài khoảng cho phép từ %s đến %s.',
                                            v_value, v_column, TG_TABLE_NAME, v_bounds.low, v_bounds.high);
        END IF;
    END LOOP;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_unbounded_quantities() FROM PUBLIC, anon, authenticated;

DO $$
DECLARE
    t record;
    col record;
    v_bounds record;
BEGIN
    FOR t IN
        SELECT c.table_name, pg_catalog.array_agg(c.column_name::text ORDER BY c.ordinal_position) AS columns
          FROM information_schema.columns c
          JOIN pg_catalog.pg_tables pt ON pt.schemaname = c.table_schema AND pt.tablename = c.table_name
         WHERE c.table_schema = 'public' AND c.data_type IN ('double precision', 'real')
         GROUP BY c.table_name ORDER BY 1
    LOOP
        EXECUTE pg_catalog.format(
            'CREATE TRIGGER zarem_01_bounded_quantities BEFORE INSERT OR UPDATE ON public.%I '
            'FOR EACH ROW EXECUTE FUNCTION public.app_refuse_unbounded_quantities(%s)',
            t.table_name, (SELECT pg_catalog.string_agg(pg_catalog.quote_literal(x), ', ') FROM pg_catalog.unnest(t.columns) x));
    END LOOP;
    FOR col IN
        SELECT c.table_name, c.column_name
          FROM information_schema.columns c
          JOIN pg_catalog.pg_tables pt ON pt.schemaname = c.table_schema AND pt.tablename = c.table_name
         WHERE c.table_schema = 'public' AND c.data_type IN ('double precision', 'real')
         ORDER BY 1, 2
    LOOP
        v_bounds := public.app_quantity_bounds(col.table_name, col.column_name);
        EXECUTE pg_catalog.format(
            'ALTER TABLE public.%I ADD CONSTRAINT %I '
            'CHECK (%I BETWEEN %s AND %s OR NOT (%I > ''-Infinity'' AND %I < ''Infinity'')) NOT VALID',
            col.table_name, pg_catalog.left(col.column_name, 50) || '_bounded', col.column_name,
            v_bounds.low, v_bounds.high, col.column_name, col.column_name);
    END LOOP;
END
$$;

-- The elements of p_items (an array of objects) whose value under one of
-- p_keys reads as a finite number beyond 10^12 either way: refused with the
-- first one's position, key and value. A small negative value is the
-- body's to clamp (a catalog stock sent below zero) or the table's to
-- refuse. A JSON number, or text as a double reads
-- it; a value shown as a double shows it (1e+44), a longer one as sent.
CREATE OR REPLACE FUNCTION public.app_refuse_unbounded(p_items jsonb, p_keys text[]) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_bad record;
BEGIN
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RETURN;
    END IF;
    SELECT x.ord, x.key, x.raw, x.value INTO v_bad
      FROM (SELECT e.ord, k.key, k.key_ord, e.item ->> k.key AS raw,
                   CASE WHEN pg_catalog.jsonb_typeof(e.item -> k.key) = 'number'
                          OR (pg_catalog.jsonb_typeof(e.item -> k.key) = 'string'
                              AND (e.item ->> k.key) ~ '^\s*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]{1,5})?\s*$')
                        THEN pg_catalog.btrim(e.item ->> k.key)::numeric END AS value
              FROM pg_catalog.jsonb_array_elements(p_items) WITH ORDINALITY AS e (item, ord)
             CROSS JOIN pg_catalog.unnest(p_keys) WITH ORDINALITY AS k (key, key_ord)
             WHERE pg_catalog.jsonb_typeof(e.item) = 'object') AS x
     WHERE pg_catalog.abs(x.value) > 1e12
     ORDER BY x.ord, x.key_ord
     LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = pg_catalog.format('Giá trị %s của %s ở phần tử thứ %s nằm ngoài khoảng cho phép từ -1000000000000 đến 1000000000000.',
                                        CASE WHEN pg_catalog.abs(v_bad.value) <= 1.7976931348623157e308
                                             THEN (v_bad.value::double precision)::text
                                             ELSE pg_catalog.btrim(v_bad.raw) END,
                                        v_bad.key, v_bad.ord);
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_unbounded(jsonb, text[]) FROM PUBLIC, anon, authenticated;

-- The procedures whose lists carry quantities, as 350 and 333 left them,
-- with the bound checked after the finiteness.
CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    PERFORM public.app_refuse_unbounded(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    RETURN public.app_upsert_catalog_items_metadata_body(public.app_catalog_items_in_sku_order(p_items));
END
$$;

CREATE OR REPLACE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Một báo giá chỉ gửi được tối đa %2$s hạng mục lên Cloud; báo giá này có %1$s hạng mục.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['quantity']);
    PERFORM public.app_refuse_unbounded(p_items, ARRAY['quantity']);
    RETURN public.app_replace_quote_items_body(p_quote_id, p_items);
END
$$;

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
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_lines,
        'Một yêu cầu xuất kho chỉ gửi được tối đa %2$s dòng hàng lên Cloud; yêu cầu này có %1$s dòng.', 1000);
    PERFORM public.app_refuse_non_finite(p_lines, ARRAY['delivered_qty']);
    PERFORM public.app_refuse_unbounded(p_lines, ARRAY['delivered_qty']);
    RETURN public.app_request_pending_dispatch_dn_body(
        p_dn_code, p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines);
END
$$;
