-- Deleting a customer, supplier, catalog item or line clears the links other
-- rows hold to it (ON DELETE SET NULL). That clearing is the server's own
-- doing, not an edit of those rows, yet the row stamp moved their updated_at
-- and the line touch moved their documents' too: an edit made meanwhile on a
-- machine that had not synchronised (a quotation's note typed before the
-- customer's deletion reached the cloud, an approval of a quotation holding
-- a line of a deleted item) then looked older than the cloud's row, was
-- never sent, and the next pull wrote the cloud's copy over it.
--
-- An update whose only change is links set to null because the rows they
-- named are gone now keeps the row's edit time, and a line changed only so
-- does not touch its document. The link change still reaches every machine:
-- the deletion travels as its own tombstone, and applying it clears the same
-- links locally (the local schema clears them the same way); a machine that
-- reads the row afresh reads it without the link. Every other change,
-- including a user clearing a link by hand, still moves the stamp.

-- Two links name a supplier without a foreign key (the suppliers table came
-- after them): a purchase order's supplier and an item's preferred supplier.
-- Deleting a supplier left them naming it for good, so the cloud's order
-- read "supplier 2" while every machine, which had applied the deletion,
-- read none. They are cleared like the others now, and a write naming a
-- supplier that is gone is kept without the link rather than refused (a
-- machine that edited the order before it heard of the deletion sends the
-- old id; refusing would stop its every run).
CREATE OR REPLACE FUNCTION public.app_unconstrained_links()
RETURNS TABLE (holder regclass, holder_column text, referenced regclass, referenced_column text, referenced_type text)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    VALUES ('public.purchase_orders'::regclass, 'supplier_id'::text, 'public.suppliers'::regclass, 'id'::text, 'bigint'::text),
           ('public.catalog_items'::regclass, 'preferred_supplier_id', 'public.suppliers'::regclass, 'id', 'bigint')
$$;
REVOKE ALL ON FUNCTION public.app_unconstrained_links() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_clear_deleted_supplier_links() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    UPDATE public.purchase_orders SET supplier_id = NULL WHERE supplier_id = OLD.id;
    UPDATE public.catalog_items SET preferred_supplier_id = NULL WHERE preferred_supplier_id = OLD.id;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_clear_deleted_supplier_links() FROM PUBLIC, anon, authenticated;
CREATE TRIGGER zarem_clear_links AFTER DELETE ON public.suppliers
    FOR EACH ROW EXECUTE FUNCTION public.app_clear_deleted_supplier_links();

CREATE OR REPLACE FUNCTION public.app_drop_link_to_deleted_supplier() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    column_name constant text := TG_ARGV[0];
    named bigint := (pg_catalog.to_jsonb(NEW) ->> column_name)::bigint;
BEGIN
    IF named IS NOT NULL AND NOT EXISTS (SELECT 1 FROM public.suppliers s WHERE s.id = named) THEN
        NEW := pg_catalog.jsonb_populate_record(NEW, pg_catalog.jsonb_build_object(column_name, NULL));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_drop_link_to_deleted_supplier() FROM PUBLIC, anon, authenticated;
-- After the column guards (zarem_30): a role that may not set the supplier
-- is refused whatever it names.
CREATE TRIGGER zarem_35_supplier_exists BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_drop_link_to_deleted_supplier('supplier_id');
CREATE TRIGGER zarem_35_supplier_exists BEFORE INSERT OR UPDATE ON public.catalog_items
    FOR EACH ROW EXECUTE FUNCTION public.app_drop_link_to_deleted_supplier('preferred_supplier_id');

-- Whether NEW differs from OLD (time stamps aside) only in columns of
-- ON DELETE SET NULL foreign keys (or the links above) that went from a
-- value to null, each of whose named rows no longer exists. Runs as the owner: the caller may not
-- see the rows it asks after.
CREATE OR REPLACE FUNCTION public.app_links_cleared_by_deletion(p_table regclass, p_old jsonb, p_new jsonb)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    stamps constant text[] := ARRAY['updated_at', 'created_at'];
    changed record;
    target record;
    seen integer := 0;
    gone boolean;
BEGIN
    FOR changed IN
        SELECT n.key, p_old -> n.key AS before, n.value AS after
          FROM pg_catalog.jsonb_each(p_new - stamps) AS n
         WHERE (p_old -> n.key) IS DISTINCT FROM n.value
    LOOP
        IF pg_catalog.jsonb_typeof(changed.after) IS DISTINCT FROM 'null'
           OR changed.before IS NULL OR pg_catalog.jsonb_typeof(changed.before) = 'null' THEN
            RETURN false;
        END IF;
        SELECT c.confrelid::regclass AS referenced, ra.attname::text AS referenced_column,
               pg_catalog.format_type(ra.atttypid, ra.atttypmod) AS referenced_type
          INTO target
          FROM pg_catalog.pg_constraint c
          JOIN pg_catalog.pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1]
          JOIN pg_catalog.pg_attribute ra ON ra.attrelid = c.confrelid AND ra.attnum = c.confkey[1]
         WHERE c.conrelid = p_table AND c.contype = 'f' AND c.confdeltype = 'n'
           AND pg_catalog.array_length(c.conkey, 1) = 1 AND a.attname = changed.key
         LIMIT 1;
        IF NOT FOUND THEN
            SELECT v.referenced, v.referenced_column, v.referenced_type INTO target
              FROM public.app_unconstrained_links() v
             WHERE v.holder = p_table AND v.holder_column = changed.key;
        END IF;
        IF NOT FOUND THEN
            RETURN false;
        END IF;
        EXECUTE pg_catalog.format('SELECT NOT EXISTS (SELECT 1 FROM %s WHERE %I = $1::%s)',
                                  target.referenced, target.referenced_column, target.referenced_type)
            INTO gone
            USING changed.before #>> '{}';
        IF NOT gone THEN
            RETURN false;
        END IF;
        seen := seen + 1;
    END LOOP;
    RETURN seen > 0;
END
$$;
REVOKE ALL ON FUNCTION public.app_links_cleared_by_deletion(regclass, jsonb, jsonb) FROM PUBLIC, anon, authenticated;

-- Runs as the owner so that the check may read what the caller may not.
CREATE OR REPLACE FUNCTION public.app_keep_edit_time_on_cleared_links() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF public.app_links_cleared_by_deletion(TG_RELID::regclass, pg_catalog.to_jsonb(OLD), pg_catalog.to_jsonb(NEW)) THEN
        NEW.updated_at := OLD.updated_at;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_edit_time_on_cleared_links() FROM PUBLIC, anon, authenticated;

-- The line touch, as before, except for a line whose links alone were
-- cleared by a deletion.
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
    EXECUTE pg_catalog.format('UPDATE public.%I SET updated_at = public.app_now() '
                              'WHERE (id = $1 OR id = $2) AND updated_at IS DISTINCT FROM public.app_now()',
                              parent_table)
        USING new_parent, old_parent;
    RETURN NULL;
END
$$;

-- Every table holding such a link and stamped by the server; after the
-- stamp (zarem_10) and the paid-figure rule (zarem_50), in name order.
DO $$
DECLARE
    t regclass;
BEGIN
    FOR t IN
        SELECT holder FROM (
            SELECT c.conrelid::regclass AS holder
              FROM pg_catalog.pg_constraint c
              JOIN pg_catalog.pg_class r ON r.oid = c.conrelid
              JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace
             WHERE n.nspname = 'public' AND c.contype = 'f' AND c.confdeltype = 'n'
            UNION
            SELECT u.holder FROM public.app_unconstrained_links() u
        ) h
         WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a
                        WHERE a.attrelid = h.holder AND a.attname = 'updated_at' AND NOT a.attisdropped)
    LOOP
        EXECUTE pg_catalog.format('CREATE TRIGGER zarem_60_keep_time_on_cleared_links BEFORE UPDATE ON %s '
                                  'FOR EACH ROW EXECUTE FUNCTION public.app_keep_edit_time_on_cleared_links()', t);
    END LOOP;
END
$$;

-- Links a deletion left behind before this file, cleared by the same rule.
UPDATE public.purchase_orders o SET supplier_id = NULL
 WHERE supplier_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM public.suppliers s WHERE s.id = o.supplier_id);
UPDATE public.catalog_items c SET preferred_supplier_id = NULL
 WHERE preferred_supplier_id IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM public.suppliers s WHERE s.id = c.preferred_supplier_id);
