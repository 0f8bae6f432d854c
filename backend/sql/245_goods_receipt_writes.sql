-- Goods receipts are written by the synchronisation, once each: the
-- installation that received the goods creates the receipt under its code,
-- and nobody changes a receipt afterwards, on the cloud as in the program
-- (the stock it brought in is already counted everywhere). Admin, Manager
-- and Purchasing create them, as they receive goods in the program.
--
-- The creation is an upsert on the code like every document's, and
-- PostgreSQL accepts an INSERT ... ON CONFLICT DO UPDATE only from a role
-- holding UPDATE, so UPDATE is granted; the trigger below then refuses
-- every change a request makes. An upsert that meets an existing code is
-- therefore refused (42501, 403 at the REST layer) instead of overwriting
-- another installation's receipt, which tells the sender its code is taken.

GRANT INSERT, UPDATE ON public.goods_receipts TO authenticated;
GRANT USAGE ON SEQUENCE public.goods_receipts_id_seq TO authenticated;

CREATE POLICY goods_receipts_insert ON public.goods_receipts FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
-- The writers reach the rows so that the refusal, not an empty answer,
-- tells them a receipt is not theirs to change.
CREATE POLICY goods_receipts_update ON public.goods_receipts FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));

-- Runs as the caller: a request's write (current_user is the request role)
-- is refused, the server's own writes (set-up, the owner's procedures) pass.
CREATE OR REPLACE FUNCTION public.app_refuse_goods_receipt_update() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    RAISE EXCEPTION USING
        ERRCODE = '42501',
        MESSAGE = pg_catalog.format('permission denied for table goods_receipts: receipt %s is never changed',
                                    OLD.grn_code);
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_goods_receipt_update() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_05_write_once BEFORE UPDATE ON public.goods_receipts
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_goods_receipt_update();

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
