-- Creators are the server's: a row a request inserts is created by the
-- caller, whatever the body says, NULL included. A creator-less quotation
-- would otherwise be read and edited by every Sales account, and an Admin
-- could file a row under another user's name. Rows the owner writes
-- (procedures, which pass auth.uid() themselves, and the test double's
-- fixtures) keep what they were given. Only the portfolio hand-over
-- changes a creator afterwards (public.app_keep_creator).

CREATE OR REPLACE FUNCTION public.app_set_creator() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user IN ('authenticated', 'anon') THEN
        NEW.created_by := auth.uid();
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_set_creator() FROM PUBLIC, anon, authenticated;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['customers', 'catalog_items', 'inventory_movements', 'quotes',
                             'sales_orders', 'purchase_orders', 'payment_records']
    LOOP
        EXECUTE format('CREATE TRIGGER zarem_20_set_creator BEFORE INSERT ON public.%I '
                       'FOR EACH ROW EXECUTE FUNCTION public.app_set_creator()', t);
    END LOOP;
END
$$;
