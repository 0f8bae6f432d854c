-- Sales orders, purchase orders and quotations. Two documents the same user made on two installations while both were
-- without the network could share a code, a customer and a creator: the
-- second installation took the first one's cloud row for its own
-- interrupted creation and the two became one document (one header, both
-- sets of lines, the receipts of both). A document now carries a creation
-- key of its own, made once by the installation that creates it and sent
-- with its creation and every retry of it: a retry is known by that key and
-- a row of another key is another document, however alike.
--
-- The key is given when the row is inserted and never changes afterwards;
-- rows made before it stay without one. A write that would give a row
-- another key (an upsert of one document landing on another's row of the
-- same code and version) is refused as a taken code (23505, 409 at the REST
-- layer), which the program answers with a new code. Every role that may
-- create these rows may send the key: the table grants carry it like the
-- rest of the row, and reading it tells nothing the row does not.

ALTER TABLE public.sales_orders ADD COLUMN IF NOT EXISTS creation_key text;
ALTER TABLE public.quotes ADD COLUMN IF NOT EXISTS creation_key text;
ALTER TABLE public.purchase_orders ADD COLUMN IF NOT EXISTS creation_key text;

ALTER TABLE public.sales_orders ADD CONSTRAINT sales_orders_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);
ALTER TABLE public.quotes ADD CONSTRAINT quotes_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);
ALTER TABLE public.purchase_orders ADD CONSTRAINT purchase_orders_creation_key_shape
    CHECK (creation_key IS NULL OR pg_catalog.length(creation_key) BETWEEN 8 AND 64);

CREATE UNIQUE INDEX IF NOT EXISTS sales_orders_creation_key_unique
    ON public.sales_orders (creation_key) WHERE creation_key IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS quotes_creation_key_unique
    ON public.quotes (creation_key) WHERE creation_key IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS purchase_orders_creation_key_unique
    ON public.purchase_orders (creation_key) WHERE creation_key IS NOT NULL;

CREATE OR REPLACE FUNCTION public.app_keep_creation_key() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.creation_key IS DISTINCT FROM OLD.creation_key THEN
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format(
                'duplicate key value violates unique constraint: %s %s was created as another document',
                TG_TABLE_NAME, pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0]);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_creation_key() FROM PUBLIC, anon, authenticated;

-- Before the column guards and the stamps: a refused write is refused as a
-- taken code, whatever else it changes.
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('so_code');
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('quote_code');
CREATE TRIGGER zarem_02_keep_creation_key BEFORE UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_creation_key('po_code');
