-- A document's code is its name across installations, but the server kept
-- it exactly as sent: an upsert of " SO-20270102-002" met no row under
-- "SO-20270102-002" and made a second order beside it, which
-- taken_document_codes (reading its base literally) never listed. Every
-- document table now trims the white space around its code on every write,
-- whoever writes (a request or a procedure), and refuses a code that is
-- blank once trimmed. The trim runs first of the row triggers, so the code
-- an upsert meets its row on, and the one the creation guard compares, is
-- the trimmed one.
--
-- Rows a project already holds with padded codes are left as they are; the
-- trim applies when a row's code is written.

-- TG_ARGV[0] is the code column.
CREATE OR REPLACE FUNCTION public.app_trim_document_code() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text := pg_catalog.to_jsonb(NEW) ->> TG_ARGV[0];
    v_trimmed pg_catalog.text;
BEGIN
    IF TG_OP = 'UPDATE' AND v_code IS NOT DISTINCT FROM (pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0]) THEN
        RETURN NEW;
    END IF;
    v_trimmed := pg_catalog.btrim(v_code, E' \t\n\r\f\v');
    IF v_trimmed = '' THEN
        RAISE EXCEPTION USING ERRCODE = '23514',
            MESSAGE = 'Mã chứng từ không được để trống hoặc chỉ có khoảng trắng.',
            COLUMN = TG_ARGV[0], TABLE = TG_TABLE_NAME;
    END IF;
    IF v_trimmed IS DISTINCT FROM v_code THEN
        NEW := pg_catalog.jsonb_populate_record(NEW, pg_catalog.jsonb_build_object(TG_ARGV[0], v_trimmed));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_trim_document_code() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF quote_code ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('quote_code');
CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF so_code ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('so_code');
CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF po_code ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('po_code');
CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF dn_code ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('dn_code');
CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF rma_code ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('rma_code');
CREATE TRIGGER zarem_00_trim_code BEFORE INSERT OR UPDATE OF grn_code ON public.goods_receipts
    FOR EACH ROW EXECUTE FUNCTION public.app_trim_document_code('grn_code');
