-- Quantities are doubles, and a double takes "NaN" and "Infinity" as text:
-- a delivery request with "delivered_qty":"NaN", a quotation line with
-- "quantity":"NaN" or a catalog item with "stock_qty":"NaN" was stored, and
-- read back as "NaN", which no installation reads as a number. One Sales
-- request could so stop every installation's pull of those rows.
--
-- Every column of doubles now holds finite numbers only, checked on the
-- table so that procedures, direct writes and the owner are held alike
-- (NaN sorts above every number in PostgreSQL, so one range test refuses
-- it and both infinities). The checks are added NOT VALID: a project that
-- already holds such a row still applies this file, and the row is refused
-- only when it is written again. The procedures that take quantities in a
-- list refuse a non-finite one first, naming the element, before any work.

DO $$
DECLARE
    col record;
BEGIN
    FOR col IN
        SELECT c.table_name, c.column_name
          FROM information_schema.columns c
          JOIN pg_catalog.pg_tables t ON t.schemaname = c.table_schema AND t.tablename = c.table_name
         WHERE c.table_schema = 'public' AND c.data_type IN ('double precision', 'real', 'numeric')
         ORDER BY 1, 2
    LOOP
        EXECUTE pg_catalog.format(
            'ALTER TABLE public.%I ADD CONSTRAINT %I CHECK (%I > ''-Infinity'' AND %I < ''Infinity'') NOT VALID',
            col.table_name, pg_catalog.left(col.column_name, 50) || '_finite', col.column_name, col.column_name);
    END LOOP;
END
$$;

-- The elements of p_items (an array of objects) whose value under one of
-- p_keys is text that reads as NaN or an infinity: refused with the first
-- one's position, key and value. A JSON number is always finite; text is
-- judged as PostgreSQL's reading of a double would take it.
CREATE OR REPLACE FUNCTION public.app_refuse_non_finite(p_items jsonb, p_keys text[]) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_bad record;
BEGIN
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RETURN;
    END IF;
    SELECT e.ord, k.key, e.item ->> k.key AS value INTO v_bad
      FROM pg_catalog.jsonb_array_elements(p_items) WITH ORDINALITY AS e (item, ord)
     CROSS JOIN pg_catalog.unnest(p_keys) WITH ORDINALITY AS k (key, key_ord)
     WHERE pg_catalog.jsonb_typeof(e.item) = 'object'
       AND pg_catalog.jsonb_typeof(e.item -> k.key) = 'string'
       AND (e.item ->> k.key) ~* '^\s*[+-]?(nan|inf|infinity)\s*$'
     ORDER BY e.ord, k.key_ord
     LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = pg_catalog.format('Giá trị "%s" của %s ở phần tử thứ %s không phải là một số hữu hạn.',
                                        v_bad.value, v_bad.key, v_bad.ord);
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_non_finite(jsonb, text[]) FROM PUBLIC, anon, authenticated;

-- The three procedures whose lists carry quantities check them after the
-- list's length, as the body of each is reached.
CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.');
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    RETURN public.app_upsert_catalog_items_metadata_body(p_items);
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
        'Một báo giá chỉ gửi được tối đa %2$s hạng mục lên Cloud; báo giá này có %1$s hạng mục.');
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['quantity']);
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
        'Một yêu cầu xuất kho chỉ gửi được tối đa %2$s dòng hàng lên Cloud; yêu cầu này có %1$s dòng.');
    PERFORM public.app_refuse_non_finite(p_lines, ARRAY['delivered_qty']);
    RETURN public.app_request_pending_dispatch_dn_body(
        p_dn_code, p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines);
END
$$;
