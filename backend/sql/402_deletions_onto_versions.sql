-- Deletions judged by the version they were made on, not by a clock.
--
-- A tombstone may carry `base_updated_at`: the row's `updated_at` as the
-- deleting installation last took it from the cloud. Such a deletion
-- removes the customer, supplier, catalog item or quotation it names only
-- while the row still stands on that version (or is gone already). A row
-- another user saved after that version stays, and the deletion is then not
-- recorded in deleted_records either: every other installation would
-- otherwise remove a row the cloud keeps. The answer lists those deletions
-- (kind, key and the record's name), so the deleting program can tell its
-- user and take the row back.
--
-- A tombstone without a version (an earlier program) keeps the earlier rule
-- exactly: recorded, and its row removed unless it changed after the
-- deletion time; suppliers then go through the program's own DELETE.
--
-- The argument list stays; the answer becomes a JSON object
-- {"recorded": n, "kept": [{"entity_type", "entity_key", "name"}]}, so both
-- functions are made again.

DROP FUNCTION public.apply_sync_tombstones(jsonb);
DROP FUNCTION public.app_apply_sync_tombstones_body(jsonb);

CREATE FUNCTION public.app_apply_sync_tombstones_body(p_tombstones jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item jsonb;
    v_type text;
    v_key text;
    v_at text;
    v_time timestamptz;
    v_versioned boolean;
    v_base timestamptz;
    v_id bigint;
    v_colon integer;
    v_code text;
    v_version integer;
    v_rows integer;
    v_on_base boolean;
    v_name text;
    v_count integer := 0;
    v_kept jsonb := '[]'::jsonb;
    v_quotes bigint[] := '{}';
    v_catalog text[] := '{}';
    v_customers bigint[] := '{}';
    v_suppliers bigint[] := '{}';
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager') THEN
        PERFORM public.app_refuse_role('Chỉ Admin hoặc Quản lý mới có quyền đồng bộ lịch sử xóa bản ghi.');
    END IF;
    IF p_tombstones IS NULL OR pg_catalog.jsonb_typeof(p_tombstones) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách bản ghi đã xóa (p_tombstones) không hợp lệ.';
    END IF;

    -- The rows the deletions onto a version judge, locked before any is
    -- judged and in the order the other writers take them (quotations, then
    -- catalog items, customers and suppliers, each by id), so a batch waits
    -- for a line replacement, a sourcing answer or a release instead of
    -- deadlocking with it. The lock is the writers' own (no key update): a
    -- line inserted meanwhile checks its reference to the row without
    -- waiting; only a row that is removed takes the delete's stronger lock.
    FOR v_item IN SELECT e FROM pg_catalog.jsonb_array_elements(p_tombstones) AS e LOOP
        CONTINUE WHEN pg_catalog.jsonb_typeof(v_item) <> 'object'
                   OR pg_catalog.jsonb_typeof(v_item -> 'base_updated_at') IS DISTINCT FROM 'string'
                   OR pg_catalog.btrim(v_item ->> 'base_updated_at') = '';
        v_type := pg_catalog.lower(pg_catalog.btrim(coalesce(v_item ->> 'entity_type', '')));
        v_key := pg_catalog.btrim(coalesce(v_item ->> 'entity_key', ''));
        IF v_type IN ('customer', 'supplier') AND v_key ~ '^cloud:\s*-?[0-9]{1,18}\s*$' THEN
            v_id := pg_catalog.btrim(pg_catalog.substr(v_key, 7))::bigint;
            IF v_type = 'customer' THEN
                v_customers := v_customers || v_id;
            ELSE
                v_suppliers := v_suppliers || v_id;
            END IF;
        ELSIF v_type = 'catalog' AND v_key <> '' THEN
            v_catalog := v_catalog || pg_catalog.lower(v_key);
        ELSIF v_type = 'quote' AND pg_catalog.strpos(v_key, ':') > 0 THEN
            v_colon := pg_catalog.length(v_key) - pg_catalog.strpos(pg_catalog.reverse(v_key), ':') + 1;
            v_code := pg_catalog.btrim(pg_catalog.substr(v_key, 1, v_colon - 1));
            IF v_code <> '' AND pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1)) ~ '^-?[0-9]{1,9}$' THEN
                v_version := GREATEST(pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1))::integer, 1);
                v_quotes := v_quotes || ARRAY(SELECT q.id FROM public.quotes q
                                               WHERE q.quote_code = v_code AND q.version = v_version);
            END IF;
        END IF;
    END LOOP;
    PERFORM 1 FROM public.quotes q WHERE q.id = ANY (v_quotes) ORDER BY q.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.catalog_items c WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = ANY (v_catalog)
     ORDER BY c.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.customers c WHERE c.id = ANY (v_customers) ORDER BY c.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.suppliers c WHERE c.id = ANY (v_suppliers) ORDER BY c.id FOR NO KEY UPDATE;

    FOR v_item IN SELECT e FROM pg_catalog.jsonb_array_elements(p_tombstones) AS e LOOP
        IF pg_catalog.jsonb_typeof(v_item) <> 'object' THEN
            CONTINUE;
        END IF;
        v_type := pg_catalog.lower(pg_catalog.btrim(coalesce(v_item ->> 'entity_type', '')));
        v_key := pg_catalog.btrim(coalesce(v_item ->> 'entity_key', ''));
        v_at := pg_catalog.btrim(coalesce(v_item ->> 'deleted_at', ''));
        IF v_type = '' OR v_key = '' THEN
            CONTINUE;
        END IF;
        v_time := public.app_tombstone_time(v_at);
        v_versioned := pg_catalog.jsonb_typeof(v_item -> 'base_updated_at') = 'string'
                       AND pg_catalog.btrim(v_item ->> 'base_updated_at') <> '';

        -- The key's row, as the earlier rule reads keys. A key of another
        -- form names no row: nothing to remove.
        v_id := NULL;
        v_code := NULL;
        IF v_type IN ('customer', 'supplier') AND v_key ~ '^cloud:\s*-?[0-9]{1,18}\s*$' THEN
            v_id := pg_catalog.btrim(pg_catalog.substr(v_key, 7))::bigint;
        ELSIF v_type = 'quote' AND pg_catalog.strpos(v_key, ':') > 0 THEN
            v_colon := pg_catalog.length(v_key) - pg_catalog.strpos(pg_catalog.reverse(v_key), ':') + 1;
            v_code := pg_catalog.btrim(pg_catalog.substr(v_key, 1, v_colon - 1));
            IF v_code = '' OR pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1)) !~ '^-?[0-9]{1,9}$' THEN
                v_code := NULL;
            ELSE
                v_version := GREATEST(pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1))::integer, 1);
            END IF;
        END IF;

        IF v_versioned THEN
            -- A version that does not read is no version the row stands on.
            v_base := public.app_tombstone_time(v_item ->> 'base_updated_at');
            v_rows := 0;
            v_on_base := true;
            v_name := NULL;
            IF v_type = 'customer' AND v_id IS NOT NULL THEN
                SELECT count(*), coalesce(bool_and(c.updated_at IS NOT DISTINCT FROM v_base), true), min(c.name)
                  INTO v_rows, v_on_base, v_name
                  FROM (SELECT x.updated_at, x.name FROM public.customers x WHERE x.id = v_id FOR NO KEY UPDATE) AS c;
                IF v_rows > 0 AND v_on_base THEN
                    DELETE FROM public.customers c WHERE c.id = v_id;
                END IF;
            ELSIF v_type = 'supplier' AND v_id IS NOT NULL THEN
                SELECT count(*), coalesce(bool_and(c.updated_at IS NOT DISTINCT FROM v_base), true), min(c.name)
                  INTO v_rows, v_on_base, v_name
                  FROM (SELECT x.updated_at, x.name FROM public.suppliers x WHERE x.id = v_id FOR NO KEY UPDATE) AS c;
                IF v_rows > 0 AND v_on_base THEN
                    DELETE FROM public.suppliers c WHERE c.id = v_id;
                END IF;
            ELSIF v_type = 'catalog' THEN
                SELECT count(*), coalesce(bool_and(c.updated_at IS NOT DISTINCT FROM v_base), true), min(c.sku)
                  INTO v_rows, v_on_base, v_name
                  FROM (SELECT x.updated_at, x.sku FROM public.catalog_items x
                         WHERE pg_catalog.lower(pg_catalog.btrim(x.sku)) = pg_catalog.lower(v_key)
                         ORDER BY x.id FOR NO KEY UPDATE) AS c;
                IF v_rows > 0 AND v_on_base THEN
                    DELETE FROM public.catalog_items c
                     WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(v_key);
                END IF;
            ELSIF v_type = 'quote' AND v_code IS NOT NULL THEN
                SELECT count(*), coalesce(bool_and(c.updated_at IS NOT DISTINCT FROM v_base), true), min(c.quote_code)
                  INTO v_rows, v_on_base, v_name
                  FROM (SELECT x.updated_at, x.quote_code FROM public.quotes x
                         WHERE x.quote_code = v_code AND x.version = v_version FOR NO KEY UPDATE) AS c;
                IF v_rows > 0 AND v_on_base THEN
                    DELETE FROM public.quotes q WHERE q.quote_code = v_code AND q.version = v_version;
                END IF;
            END IF;
            IF v_rows > 0 AND NOT v_on_base THEN
                -- Saved by another user after the version deleted: the row
                -- stays and so does every copy of it.
                v_kept := v_kept || pg_catalog.jsonb_build_array(pg_catalog.jsonb_build_object(
                    'entity_type', v_type, 'entity_key', v_key, 'name', coalesce(v_name, '')));
                CONTINUE;
            END IF;
        END IF;

        INSERT INTO public.deleted_records AS d (entity_type, entity_key, deleted_at)
        VALUES (v_type, v_key, v_at)
        ON CONFLICT (entity_type, entity_key) DO UPDATE
           SET deleted_at = EXCLUDED.deleted_at
         WHERE v_time IS NOT NULL
           AND (public.app_tombstone_time(d.deleted_at) IS NULL
                OR v_time > public.app_tombstone_time(d.deleted_at));
        v_count := v_count + 1;

        CONTINUE WHEN v_versioned;
        -- An earlier program's deletion: without a readable time nothing is
        -- removed; a row changed after the deletion stays.
        CONTINUE WHEN v_time IS NULL;
        IF v_type = 'customer' AND v_id IS NOT NULL THEN
            DELETE FROM public.customers c WHERE c.id = v_id AND c.updated_at <= v_time;
        ELSIF v_type = 'catalog' THEN
            DELETE FROM public.catalog_items c
             WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(v_key) AND c.updated_at <= v_time;
        ELSIF v_type = 'quote' AND v_code IS NOT NULL THEN
            DELETE FROM public.quotes q
             WHERE q.quote_code = v_code AND q.version = v_version AND q.updated_at <= v_time;
        END IF;
    END LOOP;
    RETURN pg_catalog.jsonb_build_object('recorded', v_count, 'kept', v_kept);
END
$$;
REVOKE ALL ON FUNCTION public.app_apply_sync_tombstones_body(jsonb) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_tombstones,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s bản ghi đã xóa; lần này gửi %1$s.', 1000);
    RETURN public.app_apply_sync_tombstones_body(
        public.app_tombstones_in_key_order(public.app_tombstones_trimmed(p_tombstones)));
END
$$;
REVOKE ALL ON FUNCTION public.apply_sync_tombstones(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.apply_sync_tombstones(jsonb) TO authenticated;
