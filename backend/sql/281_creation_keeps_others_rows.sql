-- A document is created with an upsert on its code, and a role that may
-- update other users' rows had its upsert land on a row another
-- installation made under the same code in the meantime: the two documents
-- became one cloud row, the first one's content overwritten. The program
-- now creates with a plain insert, which a held code refuses; and for the
-- tables it edits only by id (sales and purchase orders, delivery notes,
-- RMA tickets) an upsert that meets an existing row is, from a request,
-- only ever a creation, so the server refuses it (23505, 409 at the REST
-- layer, as a taken code) unless it completes the caller's own creation:
-- the same creator and the same parent document or partner. Quotations are
-- edited through their upsert and keep their rules.
--
-- The insert trigger marks the code for the duration of the transaction;
-- the update trigger sees the mark only when that very row came in as an
-- insert that met the code (INSERT ... ON CONFLICT DO UPDATE fires the
-- insert triggers of the proposed row first).
CREATE OR REPLACE FUNCTION public.app_mark_created_code() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user IN ('authenticated', 'anon') THEN
        PERFORM pg_catalog.set_config('app.creating_' || TG_TABLE_NAME,
                                      coalesce(pg_catalog.to_jsonb(NEW) ->> TG_ARGV[0], ''), true);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_mark_created_code() FROM PUBLIC, anon, authenticated;

-- TG_ARGV[0] is the code column, the rest the parent columns.
CREATE OR REPLACE FUNCTION public.app_refuse_adopting_creation() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    setting constant pg_catalog.text := 'app.creating_' || TG_TABLE_NAME;
    code constant pg_catalog.text := pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0];
    i pg_catalog.int4;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon')
       OR coalesce(pg_catalog.current_setting(setting, true), '') = '' THEN
        RETURN NEW;
    END IF;
    IF pg_catalog.current_setting(setting, true) IS DISTINCT FROM code THEN
        RETURN NEW;
    END IF;
    PERFORM pg_catalog.set_config(setting, '', true);
    IF OLD.created_by IS DISTINCT FROM auth.uid() THEN
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format('duplicate key value violates unique constraint: %s %s is another creator''s',
                                        TG_TABLE_NAME, code);
    END IF;
    FOR i IN 1 .. TG_NARGS - 1 LOOP
        IF (pg_catalog.to_jsonb(NEW) -> TG_ARGV[i]) IS DISTINCT FROM (pg_catalog.to_jsonb(OLD) -> TG_ARGV[i]) THEN
            RAISE EXCEPTION USING ERRCODE = '23505',
                MESSAGE = pg_catalog.format('duplicate key value violates unique constraint: %s %s belongs to another %s',
                                            TG_TABLE_NAME, code, TG_ARGV[i]);
        END IF;
    END LOOP;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_adopting_creation() FROM PUBLIC, anon, authenticated;

-- First of their timing (triggers of one timing run in name order), so the
-- parents compared are the ones the request sent.
CREATE TRIGGER zarem_01_mark_created_code BEFORE INSERT ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_mark_created_code('so_code');
CREATE TRIGGER zarem_01_refuse_adopting BEFORE UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_adopting_creation('so_code', 'customer_id');
CREATE TRIGGER zarem_01_mark_created_code BEFORE INSERT ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_mark_created_code('po_code');
CREATE TRIGGER zarem_01_refuse_adopting BEFORE UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_adopting_creation('po_code', 'supplier_id');
CREATE TRIGGER zarem_01_mark_created_code BEFORE INSERT ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_mark_created_code('dn_code');
CREATE TRIGGER zarem_01_refuse_adopting BEFORE UPDATE ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_adopting_creation('dn_code', 'so_id');
CREATE TRIGGER zarem_01_mark_created_code BEFORE INSERT ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_mark_created_code('rma_code');
CREATE TRIGGER zarem_01_refuse_adopting BEFORE UPDATE ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_adopting_creation('rma_code', 'customer_id', 'supplier_id');
