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

-- The orders noted, in a table of the session's own that only the owner may
-- touch, emptied at every commit.
CREATE OR REPLACE FUNCTION public.app_note_allocation_orders(p_orders jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF pg_catalog.to_regclass('pg_temp.zarem_allocation_orders') IS NULL THEN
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
-- others find none left.
CREATE OR REPLACE FUNCTION public.app_refresh_noted_allocation_orders() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    o record;
BEGIN
    IF pg_catalog.to_regclass('pg_temp.zarem_allocation_orders') IS NULL THEN
        RETURN NULL;
    END IF;
    FOR o IN
        WITH taken AS (DELETE FROM pg_temp.zarem_allocation_orders RETURNING ref_type, ref_id)
        SELECT DISTINCT t.ref_type, t.ref_id FROM taken t ORDER BY 1, 2
    LOOP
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
BEGIN
    IF TG_OP = 'UPDATE' AND (pg_catalog.to_jsonb(NEW) - ignored) = (pg_catalog.to_jsonb(OLD) - ignored) THEN
        RETURN NULL;
    END IF;
    FOR o IN
        SELECT NEW.ref_type AS ref_type, NEW.ref_id AS ref_id WHERE TG_OP <> 'DELETE'
        UNION
        SELECT pa.ref_type, pa.ref_id FROM public.payment_allocations pa WHERE TG_OP <> 'DELETE' AND pa.payment_id = NEW.id
        UNION
        SELECT OLD.ref_type, OLD.ref_id WHERE TG_OP <> 'INSERT'
        ORDER BY 1, 2
    LOOP
        PERFORM public.app_refresh_named_order(o.ref_type, o.ref_id);
    END LOOP;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_payment() FROM PUBLIC, anon, authenticated;
