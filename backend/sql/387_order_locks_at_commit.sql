-- An Accountant's allocations [V1->SO1, V1->SO2] posted at the moment a
-- Manager posted [V2->SO2, V2->SO1] died on a deadlock in 16 of 20 rounds:
-- a REST call writes a list one element at a time, and each statement
-- recomputed (and so locked) its own order at once, SO1 then SO2 against
-- SO2 then SO1. A statement's rows cannot know the later statements' rows,
-- so the orders an allocation changes are now recomputed as the transaction
-- commits: each statement notes them, and at commit they are locked and
-- recomputed in the order of 350 (by kind, then id), once each. A voucher
-- procedure locks its orders first, as before, and finds them its own at
-- commit. Nothing reads an order's paid figures between the write and its
-- commit: the allocation checks judge the allocations themselves.
--
-- Below, by the same rule (whatever is locked is locked by id, and a sum is
-- taken only after its rows are locked): a voucher's own change recomputes
-- its orders after locking them; the documents a line touches are locked
-- and touched at commit; a quotation's stock is taken with its items locked
-- first. tests/double/test/schema/opposite_orders.test.mjs races every
-- write path a request may take in opposite orders.

-- The orders noted, in a table of the session's own that only the owner may
-- touch (app_commit_notes_exist, 386), emptied at every commit.
CREATE OR REPLACE FUNCTION public.app_note_allocation_orders(p_orders jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_allocation_orders') THEN
        CREATE TEMPORARY TABLE zarem_allocation_orders (ref_type pg_catalog.text, ref_id pg_catalog.int8)
            ON COMMIT DELETE ROWS;
    END IF;
    INSERT INTO pg_temp.zarem_allocation_orders (ref_type, ref_id)
    SELECT e ->> 'ref_type', (e ->> 'ref_id')::pg_catalog.int8
      FROM pg_catalog.jsonb_array_elements(p_orders) AS e;
END
$$;
REVOKE ALL ON FUNCTION public.app_note_allocation_orders(jsonb) FROM PUBLIC, anon, authenticated;

-- The orders an allocation statement changed the payments of: the orders
-- the rows name, and each voucher's own order, which counted the voucher as
-- unallocated until then. Noted for the commit.
CREATE OR REPLACE FUNCTION public.app_refresh_orders_of_allocations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_rows pg_catalog.jsonb := '[]';
    v_orders pg_catalog.jsonb;
BEGIN
    -- Each branch names only the transition tables its event has.
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        SELECT v_rows || coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
                   'payment_id', n.payment_id, 'ref_type', n.ref_type, 'ref_id', n.ref_id)), '[]')
          INTO v_rows FROM new_allocations n;
    END IF;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        SELECT v_rows || coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
                   'payment_id', d.payment_id, 'ref_type', d.ref_type, 'ref_id', d.ref_id)), '[]')
          INTO v_rows FROM old_allocations d;
    END IF;
    WITH rows AS (
        SELECT (e ->> 'payment_id')::bigint AS payment_id, e ->> 'ref_type' AS ref_type,
               (e ->> 'ref_id')::bigint AS ref_id
          FROM pg_catalog.jsonb_array_elements(v_rows) AS e)
    SELECT pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object('ref_type', o.ref_type, 'ref_id', o.ref_id))
      INTO v_orders
      FROM (SELECT r.ref_type, r.ref_id FROM rows r
            UNION
            SELECT pr.ref_type, pr.ref_id FROM public.payment_records pr
             WHERE pr.id IN (SELECT r.payment_id FROM rows r)) o;
    IF v_orders IS NOT NULL THEN
        PERFORM public.app_note_allocation_orders(v_orders);
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_allocations() FROM PUBLIC, anon, authenticated;

-- At commit: the first allocation's check takes every order noted, the
-- others find none left. A recompute is one statement whose sum reads its
-- own snapshot: run as it waits for an order another writer holds, it
-- missed that writer's allocation (a lost 1,000 đ in 20 of 20 rounds).
CREATE OR REPLACE FUNCTION public.app_refresh_noted_allocation_orders() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    o record;
    v_po pg_catalog.int8[];
    v_so pg_catalog.int8[];
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_allocation_orders') THEN
        RETURN NULL;
    END IF;
    WITH taken AS (DELETE FROM pg_temp.zarem_allocation_orders RETURNING ref_type, ref_id)
    SELECT pg_catalog.array_agg(DISTINCT t.ref_id) FILTER (WHERE t.kind = 'po'),
           pg_catalog.array_agg(DISTINCT t.ref_id) FILTER (WHERE t.kind = 'so')
      INTO v_po, v_so
      FROM (SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(x.ref_type, ''))) AS kind, x.ref_id FROM taken x) t;
    -- Locked first, in a statement of their own: each recompute after it
    -- sees every allocation committed by a writer that held the order.
    PERFORM 1 FROM public.purchase_orders po WHERE po.id = ANY (v_po) ORDER BY po.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.sales_orders so WHERE so.id = ANY (v_so) ORDER BY so.id FOR NO KEY UPDATE;
    FOR o IN SELECT 'po' AS ref_type, x AS ref_id FROM pg_catalog.unnest(v_po) x
             UNION ALL SELECT 'so', x FROM pg_catalog.unnest(v_so) x ORDER BY 1, 2 LOOP
        PERFORM public.app_refresh_named_order(o.ref_type, o.ref_id);
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_noted_allocation_orders() FROM PUBLIC, anon, authenticated;

CREATE CONSTRAINT TRIGGER zarem_61_refresh_orders_at_commit AFTER INSERT OR UPDATE OR DELETE ON public.payment_allocations
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    EXECUTE FUNCTION public.app_refresh_noted_allocation_orders();

-- A voucher's orders recomputed on a change of the voucher, as 230 made it,
-- in the order of 350; a change of nothing but its edit time (the touch an
-- allocation gives its voucher) changes no paid figure and recomputes
-- nothing: it locked the voucher's orders at the allocation's statement,
-- ahead of the commit.
CREATE OR REPLACE FUNCTION public.app_refresh_orders_of_payment() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    ignored constant pg_catalog.text[] := ARRAY['updated_at', 'pull_mark'];
    o record;
    v_po pg_catalog.int8[];
    v_so pg_catalog.int8[];
BEGIN
    IF TG_OP = 'UPDATE' AND (pg_catalog.to_jsonb(NEW) - ignored) = (pg_catalog.to_jsonb(OLD) - ignored) THEN
        RETURN NULL;
    END IF;
    SELECT pg_catalog.array_agg(DISTINCT x.ref_id) FILTER (WHERE x.kind = 'po'),
           pg_catalog.array_agg(DISTINCT x.ref_id) FILTER (WHERE x.kind = 'so')
      INTO v_po, v_so
      FROM (SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(r.ref_type, ''))) AS kind, r.ref_id
              FROM (SELECT NEW.ref_type AS ref_type, NEW.ref_id AS ref_id WHERE TG_OP <> 'DELETE'
                    UNION ALL
                    SELECT pa.ref_type, pa.ref_id FROM public.payment_allocations pa
                     WHERE TG_OP <> 'DELETE' AND pa.payment_id = NEW.id
                    UNION ALL
                    SELECT OLD.ref_type, OLD.ref_id WHERE TG_OP <> 'INSERT') AS r) AS x;
    -- Locked first, in a statement of their own, so each recompute sees
    -- the vouchers another writer that held the order committed (two voids
    -- at once left an order paid for a voided voucher).
    PERFORM 1 FROM public.purchase_orders po WHERE po.id = ANY (v_po) ORDER BY po.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.sales_orders so WHERE so.id = ANY (v_so) ORDER BY so.id FOR NO KEY UPDATE;
    FOR o IN SELECT 'po' AS ref_type, x AS ref_id FROM pg_catalog.unnest(v_po) x
             UNION ALL SELECT 'so', x FROM pg_catalog.unnest(v_so) x ORDER BY 1, 2 LOOP
        PERFORM public.app_refresh_named_order(o.ref_type, o.ref_id);
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_payment() FROM PUBLIC, anon, authenticated;

-- The lines of a document touch it (app_touch_parent, a row at a time):
-- lines of two documents written in opposite orders, in one statement or
-- in one per line, locked the documents in opposite orders and deadlocked.
-- The touch now comes at commit, and before it the documents every line of
-- the transaction named are locked by id, each table of them in name
-- order, ahead of the items the reservation count locks. Nothing reads a
-- document's edit time between the line's write and its commit.
CREATE OR REPLACE FUNCTION public.app_note_line_parent() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_line_parents') THEN
        CREATE TEMPORARY TABLE zarem_line_parents (parent_table pg_catalog.text, parent_id pg_catalog.int8)
            ON COMMIT DELETE ROWS;
    END IF;
    INSERT INTO pg_temp.zarem_line_parents (parent_table, parent_id)
    SELECT TG_ARGV[0], x
      FROM (SELECT CASE WHEN TG_OP <> 'DELETE' THEN (pg_catalog.to_jsonb(NEW) ->> TG_ARGV[1])::pg_catalog.int8 END
            UNION
            SELECT CASE WHEN TG_OP <> 'INSERT' THEN (pg_catalog.to_jsonb(OLD) ->> TG_ARGV[1])::pg_catalog.int8 END) AS p (x)
     WHERE x IS NOT NULL;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_note_line_parent() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_lock_noted_line_parents() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    t record;
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_line_parents') THEN
        RETURN NULL;
    END IF;
    FOR t IN
        WITH taken AS (DELETE FROM pg_temp.zarem_line_parents RETURNING parent_table, parent_id)
        SELECT k.parent_table, pg_catalog.array_agg(DISTINCT k.parent_id) AS ids FROM taken k
         GROUP BY k.parent_table ORDER BY k.parent_table
    LOOP
        -- The table names come from the trigger definitions below.
        EXECUTE pg_catalog.format('SELECT 1 FROM public.%I p WHERE p.id = ANY ($1) ORDER BY p.id FOR NO KEY UPDATE',
                                  t.parent_table) USING t.ids;
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_lock_noted_line_parents() FROM PUBLIC, anon, authenticated;

DO $$
DECLARE
    t record;
BEGIN
    FOR t IN
        SELECT tg.tgrelid::regclass::text AS line_table,
               pg_catalog.split_part(pg_catalog.encode(tg.tgargs, 'escape'), '\000', 1) AS parent_table,
               pg_catalog.split_part(pg_catalog.encode(tg.tgargs, 'escape'), '\000', 2) AS parent_column
          FROM pg_catalog.pg_trigger tg
         WHERE tg.tgname = 'zarem_touch_parent' AND tg.tgfoid = 'public.app_touch_parent()'::regprocedure
         ORDER BY 1
    LOOP
        EXECUTE pg_catalog.format('DROP TRIGGER zarem_touch_parent ON %s', t.line_table);
        EXECUTE pg_catalog.format(
            'CREATE TRIGGER zarem_59_note_parent AFTER INSERT OR UPDATE OR DELETE ON %s '
            'FOR EACH ROW EXECUTE FUNCTION public.app_note_line_parent(%L, %L)',
            t.line_table, t.parent_table, t.parent_column);
        EXECUTE pg_catalog.format(
            'CREATE CONSTRAINT TRIGGER zarem_59_lock_parents_at_commit AFTER INSERT OR UPDATE OR DELETE ON %s '
            'DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.app_lock_noted_line_parents()',
            t.line_table);
        EXECUTE pg_catalog.format(
            'CREATE CONSTRAINT TRIGGER zarem_touch_parent AFTER INSERT OR UPDATE OR DELETE ON %s '
            'DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.app_touch_parent(%L, %L)',
            t.line_table, t.parent_table, t.parent_column);
    END LOOP;
END
$$;

-- A quotation's stock is taken line by line, each item locked as its line
-- comes: two quotations over items X,Y and Y,X deadlocked. The items are
-- locked in id order first, as 346's front found the quotation.
CREATE OR REPLACE FUNCTION public.deduct_quote_inventory(p_quote_code text, p_version integer DEFAULT 1)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := public.app_trim_blanks(coalesce(p_quote_code, ''));
BEGIN
    -- The role and the quotation are the body's to judge; only a caller
    -- it will serve locks anything.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active() THEN
        PERFORM 1 FROM public.catalog_items c
         WHERE c.id IN (SELECT i.catalog_item_id FROM public.quote_items i JOIN public.quotes q ON q.id = i.quote_id
                         WHERE q.quote_code = v_code AND q.version = greatest(coalesce(p_version, 1), 1))
            OR pg_catalog.lower(pg_catalog.btrim(c.sku)) IN (
                SELECT pg_catalog.lower(pg_catalog.btrim(i.sku)) FROM public.quote_items i JOIN public.quotes q ON q.id = i.quote_id
                 WHERE q.quote_code = v_code AND q.version = greatest(coalesce(p_version, 1), 1)
                   AND i.catalog_item_id IS NULL AND pg_catalog.btrim(coalesce(i.sku, '')) <> '')
         ORDER BY c.id FOR UPDATE;
    END IF;
    RETURN public.app_deduct_quote_inventory_found(v_code, p_version);
END
$$;
