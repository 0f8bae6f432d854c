-- A customer a Sales user inserts is that user's own. The insert guard
-- checked only the credit terms, so a Sales insert could name another rep
-- as the owner: the row then sat in that rep's portfolio, the inserting
-- user could no longer change it back (an owner is not Sales' to edit), and
-- a hand-over moved it with the other rep's customers. The server now sets
-- the owner of a Sales insert from the caller's profile, whatever the body
-- says, as it sets creators; Admin and Manager still assign any owner.
-- Runs after the column guard (zarem_30), which leaves the owner of an
-- insert alone.
CREATE OR REPLACE FUNCTION public.app_sales_owns_new_customer() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user IN ('authenticated', 'anon') AND public.app_role() = 'sales' THEN
        NEW.owner_sales_id := coalesce(auth.uid()::pg_catalog.text, '');
        NEW.owner_sales_name := public.app_user_name();
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_sales_owns_new_customer() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_35_sales_owns_new_customer BEFORE INSERT ON public.customers
    FOR EACH ROW EXECUTE FUNCTION public.app_sales_owns_new_customer();
