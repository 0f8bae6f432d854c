-- The version writes refused a wrong argument in the engine's own words.
--
-- A list element whose figure is not a number ("abc", 1e20), whose
-- reference names no row, whose text is longer than its column, a list of
-- scalars where objects belong, a line column Sales may not write: the
-- deletions, the catalog batch, a quotation's lines, the sourcing writes,
-- an order's lines and the stock take let the cast, the foreign key, the
-- column's check or the column grant refuse it, and the caller got
-- "invalid input syntax for type bigint", "violates foreign key
-- constraint …", "permission denied for column …": English naming tables
-- and types, which the program shows as it stands or not at all. Nothing
-- was written (the call failed whole), but its user could not tell what
-- to mend.
--
-- Each of these procedures now says it in the system's words: the value
-- and the kind it should be, the column that is too long or refers to no
-- row, that the role may not write it. A refusal of our own guards
-- (Vietnamese already, with its hint and detail) passes exactly as it was
-- raised, and so do a unique key's refusal (the creation keys rely on it)
-- and every refusal outside these classes (a lock conflict, a time-out).
-- The answers and argument lists stay; the definer procedures' work is
-- kept under an app_ name beside them, no request's to call.
--
-- Three answers told a wrong thing besides:
-- * a version that does not read (not a text, or not a time) was taken as
--   none, and the quotation's lines or the catalog item were written over
--   whatever another user had saved; they are now refused (a deletion onto
--   such a version is kept, as one onto a version that does not read);
-- * an order's lines sent onto 'now', 'epoch' or 'infinity', and a catalog
--   batch sent onto versions with one SKU twice, were refused as if
--   another user had saved the row ("…_version_moved"), which the program
--   tells its user by name; they are now refused as what they are;
-- * the stock take's refusal of a code no quotation can hold quoted all of
--   it back, 100,000 characters in one message.

-- The refusal of the engine's condition `p_state` in the system's words.
-- Codes: a type or range fault and a reference to no row read as 22023,
-- the room or rule of a column as 23514, a right as 42501.
CREATE OR REPLACE FUNCTION public.app_refuse_engine_error(p_state text, p_message text, p_detail text, p_table text,
                                               p_column text, p_constraint text)
RETURNS void
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_match pg_catalog.text[];
    v_value pg_catalog.text;
    v_kind pg_catalog.text;
    v_column pg_catalog.text := coalesce(nullif(p_column, ''),
        (pg_catalog.regexp_match(coalesce(p_detail, ''), '^Key \(([a-z_]+)\)'))[1],
        nullif(pg_catalog.regexp_replace(coalesce(p_constraint, ''), '_(size|in_range|finite|fkey|check)$', ''), ''));
    v_table pg_catalog.text := coalesce(p_table, '');
BEGIN
    IF p_state = '42501' THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Tài khoản hiện tại không có quyền ghi dữ liệu này lên Cloud.';
    END IF;
    IF p_state = '23503' THEN
        RAISE EXCEPTION USING ERRCODE = '22023', COLUMN = coalesce(v_column, ''), TABLE = v_table,
            MESSAGE = CASE WHEN coalesce(p_detail, '') ~ 'still referenced'
                           THEN 'Bản ghi này vẫn đang được một chứng từ khác trên Cloud dùng đến nên không thể xóa.'
                           ELSE pg_catalog.format('Dữ liệu gửi lên tham chiếu tới một bản ghi không có trên Cloud (cột %s).',
                                                  coalesce(v_column, '?')) END;
    END IF;
    IF p_state = '23502' THEN
        RAISE EXCEPTION USING ERRCODE = '22023', COLUMN = coalesce(v_column, ''), TABLE = v_table,
            MESSAGE = pg_catalog.format('Thiếu giá trị bắt buộc ở cột %s (bảng %s).', coalesce(v_column, '?'), v_table);
    END IF;
    IF p_state LIKE '23%' THEN
        RAISE EXCEPTION USING ERRCODE = '23514', COLUMN = coalesce(v_column, ''), TABLE = v_table,
            MESSAGE = CASE WHEN coalesce(p_constraint, '') ~ '_size$'
                           THEN pg_catalog.format('Nội dung ở cột %s (bảng %s) quá dài.', coalesce(v_column, '?'), v_table)
                           ELSE pg_catalog.format('Giá trị ở cột %s (bảng %s) không được Cloud chấp nhận.',
                                                  coalesce(v_column, '?'), v_table) END;
    END IF;
    -- A value that does not read as its type: the value (cut short) and
    -- what it should have been.
    v_match := pg_catalog.regexp_match(coalesce(p_message, ''), 'for type ([a-z ]+): "(.*)"$');
    IF v_match IS NULL THEN
        v_match := pg_catalog.regexp_match(coalesce(p_message, ''), '^value "(.*)" is out of range for type ([a-z ]+)$');
        IF v_match IS NOT NULL THEN
            v_match := ARRAY[v_match[2], v_match[1]];
        END IF;
    END IF;
    v_kind := CASE
        WHEN v_match IS NULL THEN NULL
        WHEN v_match[1] IN ('bigint', 'integer', 'smallint') THEN 'một số nguyên'
        WHEN v_match[1] IN ('double precision', 'numeric', 'real') THEN 'một số'
        WHEN v_match[1] = 'boolean' THEN 'giá trị đúng/sai (true/false)'
        WHEN v_match[1] ~ '^(timestamp|date|time)' THEN 'một ngày giờ'
        WHEN v_match[1] = 'uuid' THEN 'một mã tài khoản (uuid)'
        ELSE 'giá trị đúng kiểu' END;
    IF v_match IS NOT NULL THEN
        v_value := v_match[2];
        IF pg_catalog.length(v_value) > 40 THEN
            v_value := pg_catalog.substr(v_value, 1, 40) || '…';
        END IF;
    END IF;
    RAISE EXCEPTION USING ERRCODE = '22023', COLUMN = coalesce(v_column, ''), TABLE = v_table,
        MESSAGE = CASE
            WHEN p_state = '22003' AND v_match IS NOT NULL THEN pg_catalog.format(
                'Giá trị "%s" gửi lên Cloud vượt quá giới hạn của %s.', v_value, v_kind)
            WHEN p_state = '22003' THEN 'Một giá trị số gửi lên Cloud vượt quá giới hạn cho phép.'
            WHEN v_match IS NOT NULL THEN pg_catalog.format('Giá trị "%s" gửi lên Cloud không phải là %s hợp lệ.',
                                                             v_value, v_kind)
            ELSE 'Dữ liệu gửi lên Cloud không đúng dạng: danh sách phải gồm các đối tượng JSON với giá trị đúng kiểu.'
        END;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_engine_error(text, text, text, text, text, text) FROM PUBLIC, anon, authenticated;

-- Each definer procedure's work keeps its body under an app_ name; the
-- procedure of the same name and arguments runs it and says a refusal of
-- the engine in the system's words.

ALTER FUNCTION public.apply_sync_tombstones(jsonb) RENAME TO app_apply_sync_tombstones_work;
REVOKE ALL ON FUNCTION public.app_apply_sync_tombstones_work(jsonb) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
    v_list pg_catalog.jsonb := p_tombstones;
BEGIN
    -- A version that is not a text is no version the row stands on, as one
    -- that does not read as a time: its row stays and the deletion is
    -- answered as kept. Left as sent, a number or an object read as no
    -- version at all, and the deletion went by its time.
    IF pg_catalog.jsonb_typeof(v_list) = 'array' AND pg_catalog.jsonb_array_length(v_list) <= 1000 THEN
        v_list := coalesce((
            SELECT pg_catalog.jsonb_agg(
                       CASE WHEN pg_catalog.jsonb_typeof(e.value) = 'object'
                                 AND pg_catalog.jsonb_typeof(e.value -> 'base_updated_at') NOT IN ('string', 'null')
                            THEN pg_catalog.jsonb_set(e.value, '{base_updated_at}',
                                     pg_catalog.to_jsonb((e.value -> 'base_updated_at')::pg_catalog.text))
                            ELSE e.value END ORDER BY e.n)
              FROM pg_catalog.jsonb_array_elements(v_list) WITH ORDINALITY AS e(value, n)), '[]'::pg_catalog.jsonb);
    END IF;
    RETURN public.app_apply_sync_tombstones_work(v_list);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.apply_sync_tombstones(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.apply_sync_tombstones(jsonb) TO authenticated;

ALTER FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) RENAME TO app_upsert_catalog_items_metadata_work;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_work(jsonb, boolean) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb, p_report boolean DEFAULT false)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
    v_item pg_catalog.jsonb;
    v_n pg_catalog.int8;
    v_sku pg_catalog.text;
    v_places pg_catalog.int8[];
BEGIN
    -- An item sent onto a version that does not read (not a text, or not
    -- a time) was written as if it carried none, over whatever another
    -- user saved. Only a caller the batch serves is told; the others meet
    -- its own refusals.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active()
       AND pg_catalog.jsonb_typeof(p_items) = 'array' AND pg_catalog.jsonb_array_length(p_items) <= 1000 THEN
        FOR v_item, v_n IN SELECT e.value, e.n FROM pg_catalog.jsonb_array_elements(p_items) WITH ORDINALITY AS e(value, n) LOOP
            CONTINUE WHEN pg_catalog.jsonb_typeof(v_item) IS DISTINCT FROM 'object'
                       OR pg_catalog.jsonb_typeof(v_item -> 'base_updated_at') IS NULL
                       OR pg_catalog.jsonb_typeof(v_item -> 'base_updated_at') = 'null'
                       OR (pg_catalog.jsonb_typeof(v_item -> 'base_updated_at') = 'string'
                           AND (pg_catalog.btrim(v_item ->> 'base_updated_at') = ''
                                OR public.app_cost_stamp_time(v_item ->> 'base_updated_at') IS NOT NULL));
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = pg_catalog.format(
                    'Phiên bản gửi kèm (base_updated_at) của vật tư %s ở phần tử thứ %s không phải là một thời điểm hợp lệ.',
                    pg_catalog.left(coalesce(pg_catalog.btrim(v_item ->> 'sku'), ''), 60), v_n);
        END LOOP;
        -- One item twice in a batch sent onto versions: the first write moves
        -- the item on, and the second was refused as if another user had
        -- saved it. A batch of before (no versions) keeps its last-wins.
        SELECT d.sku, d.places INTO v_sku, v_places
          FROM (SELECT min(pg_catalog.btrim(e.value ->> 'sku')) AS sku, pg_catalog.array_agg(e.n ORDER BY e.n) AS places,
                       bool_or(pg_catalog.jsonb_typeof(e.value -> 'base_updated_at') = 'string'
                               AND pg_catalog.btrim(e.value ->> 'base_updated_at') <> '') AS onto
                  FROM pg_catalog.jsonb_array_elements(p_items) WITH ORDINALITY AS e(value, n)
                 WHERE pg_catalog.jsonb_typeof(e.value) = 'object' AND pg_catalog.btrim(coalesce(e.value ->> 'sku', '')) <> ''
                 GROUP BY pg_catalog.lower(pg_catalog.btrim(e.value ->> 'sku'))) AS d
         WHERE pg_catalog.array_length(d.places, 1) > 1 AND d.onto
         ORDER BY d.places[1]
         LIMIT 1;
        IF v_places IS NOT NULL THEN
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = pg_catalog.format('Vật tư %s có mặt nhiều lần trong cùng một lần gửi lên Cloud (phần tử thứ %s).',
                                            pg_catalog.left(v_sku, 60), pg_catalog.array_to_string(v_places, ', '));
        END IF;
    END IF;
    RETURN public.app_upsert_catalog_items_metadata_work(p_items, p_report);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb, boolean) TO authenticated;

ALTER FUNCTION public.replace_quote_items(bigint, jsonb, text) RENAME TO app_replace_quote_items_work;
REVOKE ALL ON FUNCTION public.app_replace_quote_items_work(bigint, jsonb, text) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb, p_base_updated_at text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
BEGIN
    -- Lines sent onto a version that does not read were written as if
    -- they carried none, over whatever another user saved.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'sales') AND public.app_is_active()
       AND pg_catalog.btrim(coalesce(p_base_updated_at, '')) <> ''
       AND public.app_cost_stamp_time(p_base_updated_at) IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'Phiên bản báo giá gửi kèm (p_base_updated_at) không phải là một thời điểm hợp lệ.';
    END IF;
    RETURN public.app_replace_quote_items_work(p_quote_id, p_items, p_base_updated_at);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.replace_quote_items(bigint, jsonb, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.replace_quote_items(bigint, jsonb, text) TO authenticated;

ALTER FUNCTION public.standardize_sourcing_item_meta(bigint, text, text) RENAME TO app_standardize_sourcing_item_meta_work;
REVOKE ALL ON FUNCTION public.app_standardize_sourcing_item_meta_work(bigint, text, text) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.standardize_sourcing_item_meta(p_request_id bigint, p_sku text DEFAULT NULL, p_unit text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
BEGIN
    RETURN public.app_standardize_sourcing_item_meta_work(p_request_id, p_sku, p_unit);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.standardize_sourcing_item_meta(bigint, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.standardize_sourcing_item_meta(bigint, text, text) TO authenticated;

ALTER FUNCTION public.create_sourcing_request(bigint, bigint, bigint, text, text, text, double precision, text, text) RENAME TO app_create_sourcing_request_work;
REVOKE ALL ON FUNCTION public.app_create_sourcing_request_work(bigint, bigint, bigint, text, text, text, double precision, text, text) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.create_sourcing_request(p_quote_id bigint DEFAULT NULL, p_quote_item_id bigint DEFAULT NULL, p_catalog_item_id bigint DEFAULT NULL, p_sku text DEFAULT '', p_item_name text DEFAULT '', p_unit text DEFAULT 'Cái', p_requested_qty double precision DEFAULT 1, p_needed_by text DEFAULT '', p_public_note text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
BEGIN
    RETURN public.app_create_sourcing_request_work(p_quote_id, p_quote_item_id, p_catalog_item_id, p_sku, p_item_name, p_unit, p_requested_qty, p_needed_by, p_public_note);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.create_sourcing_request(bigint, bigint, bigint, text, text, text, double precision, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_sourcing_request(bigint, bigint, bigint, text, text, text, double precision, text, text) TO authenticated;

ALTER FUNCTION public.deduct_quote_inventory(text, integer) RENAME TO app_deduct_quote_inventory_work;
REVOKE ALL ON FUNCTION public.app_deduct_quote_inventory_work(text, integer) FROM PUBLIC, anon, authenticated;
CREATE OR REPLACE FUNCTION public.deduct_quote_inventory(p_quote_code text, p_version integer DEFAULT 1)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
BEGIN
    -- No quotation holds a code past the keys' 2,000 bytes; the refusal
    -- quoted all of it back (100,000 characters in one message).
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active()
       AND pg_catalog.octet_length(public.app_trim_blanks(coalesce(p_quote_code, ''))) > 2000 THEN
        RAISE EXCEPTION 'Không tìm thấy báo giá %… (phiên bản %) trên Cloud.',
            pg_catalog.left(public.app_trim_blanks(p_quote_code), 40), greatest(coalesce(p_version, 1), 1);
    END IF;
    RETURN public.app_deduct_quote_inventory_work(p_quote_code, p_version);
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    PERFORM public.app_refuse_engine_error(v_state, v_message, v_detail, v_table, v_column, v_constraint);
    RAISE;
END
$$;
REVOKE ALL ON FUNCTION public.deduct_quote_inventory(text, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.deduct_quote_inventory(text, integer) TO authenticated;

-- An order's lines run as their caller, who may run no definer helper: the
-- same words are said in the procedure itself.
CREATE OR REPLACE FUNCTION public.write_order_lines(p_kind text, p_order_id bigint, p_patches jsonb DEFAULT '[]'::jsonb,
                                         p_posts jsonb DEFAULT '[]'::jsonb, p_base_updated_at text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY INVOKER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_base pg_catalog.timestamptz;
    v_kind pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_kind, '')));
    v_patches pg_catalog.jsonb := coalesce(p_patches, '[]'::pg_catalog.jsonb);
    v_posts pg_catalog.jsonb := coalesce(p_posts, '[]'::pg_catalog.jsonb);
    v_at pg_catalog.timestamptz;
    v_found boolean;
    v_written pg_catalog.int8 := 0;
    v_n pg_catalog.int8;
    e pg_catalog.jsonb;
    v_state pg_catalog.text;
    v_message pg_catalog.text;
    v_detail pg_catalog.text;
    v_table pg_catalog.text;
    v_column pg_catalog.text;
    v_constraint pg_catalog.text;
BEGIN
    -- The helpers of the definer functions are not the caller's to run:
    -- what they judge is judged here, and whether the caller may write
    -- lines at all is judged by the lines' own policies and guards.
    IF pg_catalog.btrim(coalesce(p_base_updated_at, '')) <> '' THEN
        -- A version is a time as the server wrote it. Words the engine reads
        -- as times ('now', 'epoch', 'infinity') stood for no version and were
        -- answered as another user's save; a time without a zone is UTC, as
        -- the server writes its stamps.
        IF pg_catalog.btrim(p_base_updated_at) !~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ Tt][0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,9})?)?)? ?([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)?$' THEN
            RAISE EXCEPTION 'Phiên bản đơn gửi kèm (p_base_updated_at) không hợp lệ.';
        END IF;
        BEGIN
            IF pg_catalog.btrim(p_base_updated_at) ~ '([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)$'
               AND pg_catalog.btrim(p_base_updated_at) ~ '[Tt ][0-9]' THEN
                v_base := pg_catalog.btrim(p_base_updated_at)::pg_catalog.timestamptz;
            ELSE
                v_base := pg_catalog.timezone('UTC', pg_catalog.btrim(p_base_updated_at)::pg_catalog.timestamp);
            END IF;
        EXCEPTION WHEN others THEN
            RAISE EXCEPTION 'Phiên bản đơn gửi kèm (p_base_updated_at) không hợp lệ.';
        END;
    END IF;
    IF v_kind NOT IN ('so', 'po') THEN
        RAISE EXCEPTION 'Loại đơn (p_kind) không hợp lệ: chỉ nhận so hoặc po.';
    END IF;
    IF pg_catalog.jsonb_typeof(v_patches) <> 'array' OR pg_catalog.jsonb_typeof(v_posts) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách dòng chi tiết đơn gửi lên không hợp lệ.';
    END IF;
    IF pg_catalog.jsonb_array_length(v_patches) + pg_catalog.jsonb_array_length(v_posts) > 1000 THEN
        RAISE EXCEPTION 'Một đơn chỉ gửi được tối đa 1000 dòng chi tiết một lần; lần này có % dòng.',
            pg_catalog.jsonb_array_length(v_patches) + pg_catalog.jsonb_array_length(v_posts);
    END IF;
    IF v_kind = 'so' THEN
        SELECT true INTO v_found FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT true INTO v_found FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    IF NOT coalesce(v_found, false) THEN
        RAISE EXCEPTION 'Không tìm thấy đơn id=% trên Cloud.', p_order_id;
    END IF;

    IF v_kind = 'so' THEN
        FOR e IN SELECT x FROM pg_catalog.jsonb_array_elements(v_patches) AS x
                  ORDER BY (x ->> 'id')::pg_catalog.int8 LOOP
            UPDATE public.sales_order_items i
               SET reserved_qty = CASE WHEN e ? 'reserved_qty' THEN r.reserved_qty ELSE i.reserved_qty END,
                   delivered_qty = CASE WHEN e ? 'delivered_qty' THEN r.delivered_qty ELSE i.delivered_qty END,
                   invoiced_qty = CASE WHEN e ? 'invoiced_qty' THEN r.invoiced_qty ELSE i.invoiced_qty END
              FROM pg_catalog.jsonb_populate_record(NULL::public.sales_order_items, e) AS r
             WHERE i.id = (e ->> 'id')::pg_catalog.int8 AND i.so_id = p_order_id;
            GET DIAGNOSTICS v_n = ROW_COUNT;
            v_written := v_written + v_n;
        END LOOP;
        INSERT INTO public.sales_order_items (
            so_id, sort_order, catalog_item_id, sku, item_name, unit, ordered_qty, reserved_qty, delivered_qty,
            invoiced_qty, unit_price, net_unit_price, estimated_cost_price, vat_percent, line_total)
        SELECT p_order_id, coalesce(r.sort_order, 0), r.catalog_item_id, coalesce(r.sku, ''),
               coalesce(r.item_name, ''), coalesce(r.unit, 'Cái'), coalesce(r.ordered_qty, 0),
               coalesce(r.reserved_qty, 0), coalesce(r.delivered_qty, 0), coalesce(r.invoiced_qty, 0),
               coalesce(r.unit_price, 0), coalesce(r.net_unit_price, 0), coalesce(r.estimated_cost_price, 0),
               coalesce(r.vat_percent, 0), coalesce(r.line_total, 0)
          FROM pg_catalog.jsonb_populate_recordset(NULL::public.sales_order_items, v_posts) AS r;
        GET DIAGNOSTICS v_n = ROW_COUNT;
        v_written := v_written + v_n;
    ELSE
        FOR e IN SELECT x FROM pg_catalog.jsonb_array_elements(v_patches) AS x
                  ORDER BY (x ->> 'id')::pg_catalog.int8 LOOP
            UPDATE public.purchase_order_items i
               SET ordered_qty = CASE WHEN e ? 'ordered_qty' THEN r.ordered_qty ELSE i.ordered_qty END,
                   received_qty = CASE WHEN e ? 'received_qty' THEN r.received_qty ELSE i.received_qty END,
                   rejected_qty = CASE WHEN e ? 'rejected_qty' THEN r.rejected_qty ELSE i.rejected_qty END,
                   unit_cost = CASE WHEN e ? 'unit_cost' THEN r.unit_cost ELSE i.unit_cost END,
                   vat_percent = CASE WHEN e ? 'vat_percent' THEN r.vat_percent ELSE i.vat_percent END,
                   line_total = CASE WHEN e ? 'line_total' THEN r.line_total ELSE i.line_total END
              FROM pg_catalog.jsonb_populate_record(NULL::public.purchase_order_items, e) AS r
             WHERE i.id = (e ->> 'id')::pg_catalog.int8 AND i.po_id = p_order_id;
            GET DIAGNOSTICS v_n = ROW_COUNT;
            v_written := v_written + v_n;
        END LOOP;
        INSERT INTO public.purchase_order_items (
            po_id, sort_order, catalog_item_id, sales_order_item_id, sku, item_name, unit, ordered_qty,
            received_qty, rejected_qty, unit_cost, vat_percent, line_total)
        SELECT p_order_id, coalesce(r.sort_order, 0), r.catalog_item_id, r.sales_order_item_id, coalesce(r.sku, ''),
               coalesce(r.item_name, ''), coalesce(r.unit, 'Cái'), coalesce(r.ordered_qty, 0),
               coalesce(r.received_qty, 0), coalesce(r.rejected_qty, 0), coalesce(r.unit_cost, 0),
               coalesce(r.vat_percent, 0), coalesce(r.line_total, 0)
          FROM pg_catalog.jsonb_populate_recordset(NULL::public.purchase_order_items, v_posts) AS r;
        GET DIAGNOSTICS v_n = ROW_COUNT;
        v_written := v_written + v_n;
    END IF;

    -- The lines lock their order at commit (387); that lock is taken now,
    -- then the version judged, then the touch the lines give it done and
    -- read: between the lock and the answer no other save can land.
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit IMMEDIATE;
    SET CONSTRAINTS public.zarem_59_lock_parents_at_commit DEFERRED;
    IF v_kind = 'so' THEN
        SELECT o.updated_at INTO v_at FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT o.updated_at INTO v_at FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    IF v_base IS NOT NULL AND v_at IS DISTINCT FROM v_base THEN
        RAISE EXCEPTION USING
            ERRCODE = 'P0001',
            MESSAGE = 'Đơn đã được người khác lưu trên Cloud trước khi các dòng chi tiết này được gửi lên.',
            DETAIL = p_order_id::pg_catalog.text,
            HINT = 'order_version_moved';
    END IF;
    -- Nothing written leaves the version it found (and locked nothing: a
    -- read after this could meet another user's save).
    IF v_written = 0 THEN
        RETURN pg_catalog.json_build_object('updated_at', public.app_utc_text(v_at));
    END IF;
    SET CONSTRAINTS public.zarem_touch_parent IMMEDIATE;
    SET CONSTRAINTS public.zarem_touch_parent DEFERRED;
    IF v_kind = 'so' THEN
        SELECT o.updated_at INTO v_at FROM public.sales_orders o WHERE o.id = p_order_id;
    ELSE
        SELECT o.updated_at INTO v_at FROM public.purchase_orders o WHERE o.id = p_order_id;
    END IF;
    RETURN pg_catalog.json_build_object('updated_at', public.app_utc_text(v_at));
EXCEPTION WHEN data_exception OR integrity_constraint_violation OR insufficient_privilege THEN
    -- The lines meet the table's own guards as their caller: a value of the
    -- wrong type or past a column's room, a reference to no row, a column
    -- the role may not write. The engine's English names tables and types
    -- and reaches the user as it stands, so each is said here in the
    -- system's words (as app_refuse_engine_error says it for the definer
    -- procedures, which this caller may not run); a refusal of our own
    -- guards is already in them and passes as raised.
    GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_message = MESSAGE_TEXT, v_detail = PG_EXCEPTION_DETAIL,
                            v_table = TABLE_NAME, v_column = COLUMN_NAME, v_constraint = CONSTRAINT_NAME;
    IF v_state = '23505' OR v_message ~ '[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]' THEN
        RAISE;
    END IF;
    IF v_state = '42501' THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Tài khoản hiện tại không có quyền ghi dòng chi tiết đơn này lên Cloud.';
    END IF;
    v_column := coalesce(nullif(v_column, ''), (pg_catalog.regexp_match(coalesce(v_detail, ''), '^Key \(([a-z_]+)\)'))[1],
                         pg_catalog.regexp_replace(coalesce(v_constraint, ''), '_(size|in_range|finite|fkey)$', ''));
    RAISE EXCEPTION USING ERRCODE = CASE WHEN v_state = '23514' THEN '23514' ELSE '22023' END,
        COLUMN = coalesce(v_column, ''), TABLE = coalesce(v_table, ''),
        MESSAGE = CASE
            WHEN v_state = '23503' THEN pg_catalog.format(
                'Dòng chi tiết đơn gửi lên tham chiếu tới một bản ghi không có trên Cloud (cột %s).', v_column)
            WHEN v_state = '23514' AND v_constraint ~ '_size$' THEN pg_catalog.format(
                'Nội dung ở cột %s (bảng %s) quá dài.', v_column, v_table)
            WHEN v_state LIKE '23%' AND coalesce(v_column, '') <> '' THEN pg_catalog.format(
                'Giá trị ở cột %s (bảng %s) không được Cloud chấp nhận.', v_column, v_table)
            WHEN v_state = '22003' THEN 'Một giá trị trong các dòng chi tiết đơn gửi lên vượt quá giới hạn cho phép.'
            WHEN v_message ~ '"(.*)"$' THEN pg_catalog.format(
                'Giá trị "%s" trong các dòng chi tiết đơn gửi lên không đúng kiểu (ví dụ chữ ở chỗ cần số).',
                pg_catalog.left((pg_catalog.regexp_match(v_message, '"(.*)"$'))[1], 40))
            ELSE 'Các dòng chi tiết đơn gửi lên không đúng dạng: mỗi dòng phải là một đối tượng JSON.'
        END;
END
$$;
REVOKE ALL ON FUNCTION public.write_order_lines(text, bigint, jsonb, jsonb, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.write_order_lines(text, bigint, jsonb, jsonb, text) TO authenticated;
