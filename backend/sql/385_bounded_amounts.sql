-- The integer columns held no bound: a draft's VAT of 1000 % or -50 %, a
-- discount of 150 % or of -5,000,000 đ, a receipt of 2^63-1 đ (after which
-- the next receipt of 1 đ on that order failed with "bigint out of range"),
-- a catalog price of 2^63-1. The program takes none of them: an amount a
-- user types is whole đồng from 0 to 10^12 (kMoneyFieldMax), a percentage
-- 0 to 100, and a pulled row with a negative amount is refused, so no
-- installation ever writes one.
--
-- Every amount column now holds 0 to 10^12 đ, every percentage 0 to 100, a
-- quotation's discount 0 to 100 as a percent or 0 to 10^12 đ as an amount,
-- the reservation hours of the settings 0 to 10^6. Far inside a bigint, any
-- sum of an order's lines or of a voucher's receipts stays exact. As in 353
-- a row trigger refuses a value beyond its column's bounds with the value,
-- the column and the table (22023) on every write of it, after the
-- table's other row triggers (a figure they fill is judged too), and a
-- NOT VALID check (<column>_in_range) holds the bound should the trigger
-- be missing. Row ids, references
-- and the pull mark are keys, never added up, and are left to their type;
-- so are the int4 counts (a line's place, a version, payment terms), which
-- no sum can carry out of a bigint.
--
-- tests/cases/number_bounds.json holds the figures and the kind of every
-- numeric column for the schema tests and the program's tests.

-- low_by_rule: in a request, a value below the low bound is left to a rule
-- of the table that refuses it with a message of its own (an allocation not
-- above 0, judged with its voucher); the owner's write is refused here.
CREATE OR REPLACE FUNCTION public.app_amount_bounds(p_table text, p_column text, p_discount_type text,
                                                    OUT low numeric, OUT high numeric, OUT low_by_rule boolean)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT 0::numeric,
           CASE WHEN p_column LIKE '%vat\_percent' THEN 100::numeric
                WHEN p_table = 'quotes' AND p_column = 'discount_value'
                     AND pg_catalog.lower(pg_catalog.btrim(coalesce(p_discount_type, ''))) <> 'amount' THEN 100::numeric
                WHEN p_table = 'company_settings' AND p_column = 'default_reservation_hours' THEN 1000000::numeric
                ELSE 1000000000000::numeric END,
           p_table = 'payment_allocations' AND p_column = 'allocated_amount'
$$;
REVOKE ALL ON FUNCTION public.app_amount_bounds(text, text, text) FROM PUBLIC, anon, authenticated;

-- The bounded integer columns of one table: every bigint or integer column
-- but the ids, the references, the pull mark and the int4 counts.
CREATE OR REPLACE FUNCTION public.app_bounded_amount_columns(p_table text) RETURNS text[]
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(pg_catalog.array_agg(a.attname::text ORDER BY a.attnum), '{}')
      FROM pg_catalog.pg_attribute a
     WHERE a.attrelid = pg_catalog.format('public.%I', p_table)::regclass
       AND a.attnum > 0 AND NOT a.attisdropped
       AND a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype, 'numeric'::regtype)
       AND a.attname <> 'id' AND a.attname NOT LIKE '%\_id' AND a.attname <> 'pull_mark'
       AND NOT (a.atttypid IN ('int2'::regtype, 'int4'::regtype)
                AND a.attname IN ('sort_order', 'version', 'payment_terms_days'))
$$;
REVOKE ALL ON FUNCTION public.app_bounded_amount_columns(text) FROM PUBLIC, anon, authenticated;

-- TG_ARGV: the table's bounded integer columns.
CREATE OR REPLACE FUNCTION public.app_refuse_unbounded_amounts() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW);
    v_old pg_catalog.jsonb := CASE WHEN TG_OP = 'UPDATE' THEN pg_catalog.to_jsonb(OLD) END;
    v_column pg_catalog.text;
    v_value pg_catalog.numeric;
    v_bounds record;
BEGIN
    FOREACH v_column IN ARRAY TG_ARGV LOOP
        -- A value the write leaves as it was is not this write's to judge;
        -- a discount is judged again when its kind changes.
        CONTINUE WHEN v_old IS NOT NULL AND (v_row -> v_column) IS NOT DISTINCT FROM (v_old -> v_column)
                  AND NOT (v_column = 'discount_value'
                           AND (v_row -> 'discount_type') IS DISTINCT FROM (v_old -> 'discount_type'));
        v_value := (v_row ->> v_column)::numeric;
        CONTINUE WHEN v_value IS NULL;
        v_bounds := public.app_amount_bounds(TG_TABLE_NAME, v_column, v_row ->> 'discount_type');
        IF (v_value < v_bounds.low AND NOT (v_bounds.low_by_rule AND auth.uid() IS NOT NULL))
           OR v_value > v_bounds.high THEN
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = pg_catalog.format('Giá trị %s của cột %s (bảng %s) nằm ngoài khoảng cho phép từ %s đến %s.',
                                            v_value, v_column, TG_TABLE_NAME, v_bounds.low, v_bounds.high);
        END IF;
    END LOOP;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_unbounded_amounts() FROM PUBLIC, anon, authenticated;

DO $$
DECLARE
    t record;
    v_column pg_catalog.text;
    v_bounds record;
    v_columns pg_catalog.text[];
BEGIN
    FOR t IN SELECT pt.tablename::text AS name FROM pg_catalog.pg_tables pt WHERE pt.schemaname = 'public' ORDER BY 1 LOOP
        v_columns := public.app_bounded_amount_columns(t.name);
        CONTINUE WHEN pg_catalog.cardinality(v_columns) = 0;
        EXECUTE pg_catalog.format(
            'CREATE TRIGGER zarem_89_bounded_amounts BEFORE INSERT OR UPDATE ON public.%I '
            'FOR EACH ROW EXECUTE FUNCTION public.app_refuse_unbounded_amounts(%s)',
            t.name, (SELECT pg_catalog.string_agg(pg_catalog.quote_literal(x), ', ') FROM pg_catalog.unnest(v_columns) x));
        FOREACH v_column IN ARRAY v_columns LOOP
            IF t.name = 'quotes' AND v_column = 'discount_value' THEN
                EXECUTE 'ALTER TABLE public.quotes ADD CONSTRAINT discount_value_in_range CHECK (discount_value BETWEEN 0 AND '
                        'CASE WHEN lower(btrim(discount_type)) = ''amount'' THEN 1000000000000 ELSE 100 END) NOT VALID';
                CONTINUE;
            END IF;
            v_bounds := public.app_amount_bounds(t.name, v_column, NULL);
            EXECUTE pg_catalog.format('ALTER TABLE public.%I ADD CONSTRAINT %I CHECK (%I BETWEEN %s AND %s) NOT VALID',
                                      t.name, pg_catalog.left(v_column, 50) || '_in_range', v_column,
                                      CASE WHEN v_bounds.low_by_rule THEN '-9223372036854775808' ELSE v_bounds.low::text END,
                                      v_bounds.high);
        END LOOP;
    END LOOP;
END
$$;

-- A value in a list shown as a double shows it only where the double reads
-- back as the value sent: 1000000000000.00001 was shown as 1000000000000,
-- a figure within the bound it was refused for.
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
                                                  AND ((v_bad.value::double precision)::text)::numeric = v_bad.value
                                             THEN (v_bad.value::double precision)::text
                                             ELSE pg_catalog.btrim(v_bad.raw) END,
                                        v_bad.key, v_bad.ord);
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_unbounded(jsonb, text[]) FROM PUBLIC, anon, authenticated;
