-- A release of 10,000 reserved lines spent about 4 s on the server, and the
-- recount of the items' reservations that 386 and 392 set up was much of
-- it: the commit ran the recount's check once per line (10,000 calls, each
-- looking up the session's notes to find them already taken), and the
-- pairing of the statement's old and new lines was planned either as a
-- nested loop or, with those switched off, past the JIT threshold.
--
-- What is counted, and how, stays as 386 and 392 made it: each statement
-- notes the items its lines name, and as the transaction commits the items
-- are locked in id order and only then summed. Now a statement that noted
-- items also queues the commit's check itself, once per transaction, by a
-- row in a table of the session's own that only the owner may touch; the
-- per-line checks are gone. A check that ran early (SET CONSTRAINTS …
-- IMMEDIATE) takes its row away, so a later statement queues the next one;
-- a savepoint rolled back takes both the row and its check.
--
-- The same release spent most of the rest of its commit on its document:
-- the lines noted their order once each for the commit's locks (387), so
-- each of the 10,000 checks scanned the 10,000 notes the first had taken;
-- and each line's touch of the order, a statement made afresh every time,
-- made the clock's own query afresh twice over. The order is now noted
-- once, and the touch is handed the time. What is locked, touched and when
-- stays as it was.

-- The items a transaction's lines named, kept for its commit (386), and the
-- commit's recount queued once: the first statement of a transaction to
-- note items puts the one row in the session's table of queued recounts,
-- and its insert queues the check deferred to the commit; later statements
-- find the row and queue none.
CREATE OR REPLACE FUNCTION public.app_note_reservation_items(p_item_ids bigint[], p_skus text[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_reservation_items') THEN
        CREATE TEMPORARY TABLE zarem_reservation_items (item_id pg_catalog.int8, sku pg_catalog.text)
            ON COMMIT DELETE ROWS;
    END IF;
    INSERT INTO pg_temp.zarem_reservation_items (item_id, sku)
    SELECT x, NULL FROM pg_catalog.unnest(p_item_ids) x WHERE x IS NOT NULL
    UNION
    SELECT NULL, x FROM pg_catalog.unnest(p_skus) x WHERE pg_catalog.btrim(coalesce(x, '')) <> '';

    IF NOT public.app_commit_notes_exist('zarem_reservation_recount') THEN
        CREATE TEMPORARY TABLE zarem_reservation_recount (queued boolean PRIMARY KEY)
            ON COMMIT DELETE ROWS;
        CREATE CONSTRAINT TRIGGER zarem_recount_at_commit AFTER INSERT ON pg_temp.zarem_reservation_recount
            DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
            EXECUTE FUNCTION public.app_recount_noted_reservations();
    END IF;
    -- After the notes: a check made immediate runs as this insert ends,
    -- and must find them.
    INSERT INTO pg_temp.zarem_reservation_recount (queued) VALUES (true) ON CONFLICT (queued) DO NOTHING;
END
$$;
REVOKE ALL ON FUNCTION public.app_note_reservation_items(bigint[], text[]) FROM PUBLIC, anon, authenticated;

-- At commit, once: the row that queued the check is taken first, so a
-- statement after an early check queues another; then every item noted is
-- recounted. A recount that caps lines writes them, and that write notes
-- its items and queues one more check, which finds them as they are.
CREATE OR REPLACE FUNCTION public.app_recount_noted_reservations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids pg_catalog.int8[];
    v_skus pg_catalog.text[];
BEGIN
    IF public.app_commit_notes_exist('zarem_reservation_recount') THEN
        DELETE FROM pg_temp.zarem_reservation_recount;
    END IF;
    IF NOT public.app_commit_notes_exist('zarem_reservation_items') THEN
        RETURN NULL;
    END IF;
    WITH taken AS (DELETE FROM pg_temp.zarem_reservation_items RETURNING item_id, sku)
    SELECT pg_catalog.array_agg(DISTINCT t.item_id) FILTER (WHERE t.item_id IS NOT NULL),
           pg_catalog.array_agg(DISTINCT t.sku) FILTER (WHERE t.item_id IS NULL)
      INTO v_ids, v_skus
      FROM taken t;
    IF v_ids IS NOT NULL OR v_skus IS NOT NULL THEN
        PERFORM public.app_recount_catalog_reservations(coalesce(v_ids, '{}'), coalesce(v_skus, '{}'));
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_noted_reservations() FROM PUBLIC, anon, authenticated;

-- The statement's notes queue the check now; a line no longer queues one.
DROP TRIGGER IF EXISTS zarem_61_recount_reservation_insert ON public.sales_order_items;
DROP TRIGGER IF EXISTS zarem_61_recount_reservation_update ON public.sales_order_items;
DROP TRIGGER IF EXISTS zarem_61_recount_reservation_delete ON public.sales_order_items;

-- Once per statement, over the lines it wrote, as 392 made it; only the
-- pairing of an update's old and new lines is taken another way.
CREATE OR REPLACE FUNCTION public.app_recount_line_reservations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids pg_catalog.int8[];
    v_skus pg_catalog.text[];
    v_raised pg_catalog.int8[];
    v_before double precision[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT pg_catalog.array_agg(DISTINCT n.catalog_item_id) FILTER (WHERE n.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT n.sku) FILTER (WHERE n.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM new_lines n WHERE n.reserved_qty <> 0;
        SELECT pg_catalog.array_agg(n.id), pg_catalog.array_agg(0::double precision)
          INTO v_raised, v_before
          FROM new_lines n WHERE n.reserved_qty > 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT pg_catalog.array_agg(DISTINCT o.catalog_item_id) FILTER (WHERE o.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT o.sku) FILTER (WHERE o.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM old_lines o WHERE o.reserved_qty <> 0;
    ELSE
        -- A statement that changed no line (a catalog item deleted sets the
        -- item of its lines, if any, to none) has nothing to pair.
        IF NOT EXISTS (SELECT 1 FROM new_lines) THEN
            RETURN NULL;
        END IF;
        -- Old and new rows are paired by grouping them on the line's id,
        -- which costs in proportion to the rows however the statement's
        -- plan was cached. A join planned for the session's first, small
        -- statement stayed a nested loop for a release of 10,000 lines
        -- (4 s), and planning it with nested loops switched off priced the
        -- plan past the JIT threshold: its compile (130 ms) was most of the
        -- pairing's time.
        SELECT pg_catalog.array_agg(DISTINCT x.item) FILTER (WHERE x.item IS NOT NULL),
               pg_catalog.array_agg(DISTINCT x.sku) FILTER (WHERE x.item IS NULL),
               pg_catalog.array_agg(x.id) FILTER (WHERE x.raised),
               pg_catalog.array_agg(x.before) FILTER (WHERE x.raised)
          INTO v_ids, v_skus, v_raised, v_before
          FROM (SELECT side.item, side.sku, n.id,
                       side.is_new AND n.reserved_qty > 0
                           AND (n.reserved_qty > o.reserved_qty OR n.catalog_item_id IS DISTINCT FROM o.catalog_item_id
                                OR n.sku IS DISTINCT FROM o.sku) AS raised,
                       CASE WHEN n.catalog_item_id IS NOT DISTINCT FROM o.catalog_item_id AND n.sku IS NOT DISTINCT FROM o.sku
                            THEN o.reserved_qty ELSE 0 END AS before
                  FROM (SELECT u.id,
                               pg_catalog.max(u.item) FILTER (WHERE u.is_new) AS catalog_item_id,
                               pg_catalog.max(u.sku) FILTER (WHERE u.is_new) AS sku,
                               pg_catalog.max(u.held) FILTER (WHERE u.is_new) AS reserved_qty,
                               pg_catalog.max(u.item) FILTER (WHERE NOT u.is_new) AS old_item,
                               pg_catalog.max(u.sku) FILTER (WHERE NOT u.is_new) AS old_sku,
                               pg_catalog.max(u.held) FILTER (WHERE NOT u.is_new) AS old_held
                          FROM (SELECT o.id, false AS is_new, o.catalog_item_id AS item, o.sku, o.reserved_qty AS held
                                  FROM old_lines o
                                UNION ALL
                                SELECT n.id, true, n.catalog_item_id, n.sku, n.reserved_qty FROM new_lines n) u
                         GROUP BY u.id
                        HAVING pg_catalog.bool_or(u.is_new) AND pg_catalog.bool_or(NOT u.is_new)) n
                 CROSS JOIN LATERAL (SELECT n.old_item AS catalog_item_id, n.old_sku AS sku, n.old_held AS reserved_qty) o
                 CROSS JOIN LATERAL (VALUES (o.catalog_item_id, o.sku, false), (n.catalog_item_id, n.sku, true))
                       AS side (item, sku, is_new)
                 WHERE n.reserved_qty IS DISTINCT FROM o.reserved_qty
                    OR ((n.catalog_item_id IS DISTINCT FROM o.catalog_item_id OR n.sku IS DISTINCT FROM o.sku)
                        AND (n.reserved_qty <> 0 OR o.reserved_qty <> 0))) x;
    END IF;
    IF v_ids IS NOT NULL OR v_skus IS NOT NULL THEN
        PERFORM public.app_note_reservation_items(coalesce(v_ids, '{}'), coalesce(v_skus, '{}'));
    END IF;
    IF v_raised IS NOT NULL THEN
        PERFORM public.app_note_raised_reservations(v_raised, v_before);
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_line_reservations() FROM PUBLIC, anon, authenticated;

-- As 392 made it, the items locked in id order, then the raised lines
-- capped, then each item's count its lines' sum.
CREATE OR REPLACE FUNCTION public.app_recount_catalog_reservations(p_item_ids bigint[], p_skus text[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_items pg_catalog.int8[];
    v_raised boolean := false;
BEGIN
    SELECT pg_catalog.array_agg(DISTINCT x.id) INTO v_items
      FROM (SELECT pg_catalog.unnest(p_item_ids) AS id
            UNION ALL
            SELECT (SELECT c.id FROM public.catalog_items c
                     WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = k.key AND pg_catalog.btrim(c.sku) <> ''
                     ORDER BY c.id LIMIT 1)
              FROM (SELECT DISTINCT pg_catalog.lower(pg_catalog.btrim(s)) AS key
                      FROM pg_catalog.unnest(p_skus) s WHERE pg_catalog.btrim(coalesce(s, '')) <> '') k) x
     WHERE x.id IS NOT NULL;
    IF v_items IS NULL THEN
        RETURN;
    END IF;
    PERFORM 1 FROM public.catalog_items c WHERE c.id = ANY (v_items) ORDER BY c.id FOR NO KEY UPDATE;

    -- Materialized, so the update meets the few capped lines and never
    -- plans the lines' sums once per row it scans.
    -- The table is named only once it is known to exist (a session that
    -- raised no line has none).
    IF public.app_commit_notes_exist('zarem_reservation_raises') THEN
        v_raised := EXISTS (SELECT 1 FROM pg_temp.zarem_reservation_raises);
    END IF;
    IF v_raised THEN
        WITH item AS MATERIALIZED (
            SELECT c.id, greatest(c.stock_qty, 0) AS stock, coalesce(pg_catalog.lower(pg_catalog.btrim(c.sku)), '') AS key
              FROM public.catalog_items c WHERE c.id = ANY (v_items)
               AND c.stock_qty > '-Infinity'::double precision AND c.stock_qty < 'Infinity'::double precision),
        line AS MATERIALIZED (
            SELECT i.id AS item, i.stock, l.id, greatest(l.reserved_qty, 0) AS held,
                   least(r.before, greatest(l.reserved_qty, 0)) AS before, r.line_id IS NOT NULL AS raised
              FROM item i
              JOIN public.sales_order_items l
                ON l.catalog_item_id = i.id
                OR (l.catalog_item_id IS NULL AND i.key <> '' AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = i.key)
              LEFT JOIN pg_temp.zarem_reservation_raises r ON r.line_id = l.id
             WHERE l.reserved_qty > '-Infinity'::double precision AND l.reserved_qty < 'Infinity'::double precision),
        free AS (
            SELECT l.item, greatest(pg_catalog.max(l.stock)
                                    - pg_catalog.sum(CASE WHEN l.raised THEN l.before ELSE l.held END), 0) AS free
              FROM line l GROUP BY l.item),
        capped AS MATERIALIZED (
            SELECT l.id, l.before + least(l.held - l.before,
                                          greatest(f.free - (pg_catalog.sum(l.held - l.before)
                                                               OVER (PARTITION BY l.item ORDER BY l.id)
                                                             - (l.held - l.before)), 0)) AS allowed, l.held
              FROM line l JOIN free f ON f.item = l.item
             WHERE l.raised AND l.held > l.before)
        UPDATE public.sales_order_items s SET reserved_qty = c.allowed
          FROM capped c WHERE s.id = c.id AND c.allowed < c.held;
    END IF;

    -- Each item's sum is taken once, materialized, and not again for the
    -- comparison that leaves an unchanged row alone.
    WITH h AS MATERIALIZED (
        SELECT i.id,
               coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                          WHERE l.catalog_item_id = i.id), 0)
               + coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                            WHERE l.catalog_item_id IS NULL AND i.key <> ''
                              AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = i.key), 0) AS held
          FROM (SELECT c2.id, coalesce(pg_catalog.lower(pg_catalog.btrim(c2.sku)), '') AS key
                  FROM public.catalog_items c2 WHERE c2.id = ANY (v_items)) i)
    UPDATE public.catalog_items c
       SET reserved_qty = h.held
      FROM h
     -- Unchanged, the row is left alone: no stamp, no pull mark.
     WHERE c.id = h.id AND c.reserved_qty IS DISTINCT FROM h.held;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_catalog_reservations(bigint[], text[]) FROM PUBLIC, anon, authenticated;

-- The parents a transaction's lines name, noted for the commit's locks
-- (387) once each: a release of 10,000 lines of one order noted the order
-- 10,000 times, and each of the commit's 10,000 checks scanned every one of
-- those rows, taken by the first, to find none left (a second in all).
CREATE OR REPLACE FUNCTION public.app_note_line_parent() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_line_parents') THEN
        CREATE TEMPORARY TABLE zarem_line_parents (parent_table pg_catalog.text, parent_id pg_catalog.int8,
                                                   PRIMARY KEY (parent_table, parent_id))
            ON COMMIT DELETE ROWS;
    END IF;
    -- A table a session made before it had its key takes the notes as
    -- before, each again.
    INSERT INTO pg_temp.zarem_line_parents (parent_table, parent_id)
    SELECT TG_ARGV[0], x
      FROM (SELECT CASE WHEN TG_OP <> 'DELETE' THEN (pg_catalog.to_jsonb(NEW) ->> TG_ARGV[1])::pg_catalog.int8 END
            UNION
            SELECT CASE WHEN TG_OP <> 'INSERT' THEN (pg_catalog.to_jsonb(OLD) ->> TG_ARGV[1])::pg_catalog.int8 END) AS p (x)
     WHERE x IS NOT NULL
    ON CONFLICT DO NOTHING;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_note_line_parent() FROM PUBLIC, anon, authenticated;

-- A line touches its document as 290 made it, with the time taken once
-- and handed to the touch's statement: named in it, the clock's query was
-- prepared again for each of the statement's two uses, at every line
-- (1.5 s of a 10,000-line release's commit).
CREATE OR REPLACE FUNCTION public.app_touch_parent() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET app.parent_touch = 'on'
AS $$
DECLARE
    parent_table pg_catalog.text := TG_ARGV[0];
    parent_column pg_catalog.text := TG_ARGV[1];
    new_parent bigint;
    old_parent bigint;
    v_now pg_catalog.timestamptz;
BEGIN
    IF TG_OP = 'UPDATE'
       AND public.app_links_cleared_by_deletion(TG_RELID::regclass, pg_catalog.to_jsonb(OLD), pg_catalog.to_jsonb(NEW)) THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        new_parent := (pg_catalog.to_jsonb(NEW) ->> parent_column)::bigint;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        old_parent := (pg_catalog.to_jsonb(OLD) ->> parent_column)::bigint;
    END IF;
    v_now := public.app_now();
    EXECUTE pg_catalog.format('UPDATE public.%I SET updated_at = $3 '
                              'WHERE (id = $1 OR id = $2) AND updated_at IS DISTINCT FROM $3',
                              parent_table)
        USING new_parent, old_parent, v_now;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_touch_parent() FROM PUBLIC, anon, authenticated;
