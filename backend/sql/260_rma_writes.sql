-- Return and warranty tickets are written by the synchronisation itself:
-- each installation upserts the tickets entered on it by their codes and
-- posts the lines of a ticket once, as one array. Admin, Manager and
-- Purchasing open tickets and send whole rows; the Accountant only settles
-- them (status, credit amounts, note, hold and outcome) and never opens
-- one; Sales writes no ticket on the cloud at all. Deletions stay with the
-- tombstones (no DELETE is granted). Stamps, change signals, the creator
-- and the parent's stamp on a line write come from the triggers already on
-- both tables.

GRANT INSERT, UPDATE ON public.rma_tickets, public.rma_ticket_items TO authenticated;
GRANT USAGE ON SEQUENCE public.rma_tickets_id_seq, public.rma_ticket_items_id_seq TO authenticated;

-- ---------------------------------------------------------------------------
-- Who reaches which rows.

CREATE POLICY rma_tickets_insert ON public.rma_tickets FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
-- The Accountant is admitted so that the column guard, not an empty
-- answer, tells it which columns are not its own.
CREATE POLICY rma_tickets_update ON public.rma_tickets FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));

-- Lines go only onto a ticket the writer can read: a guessed ticket id of
-- a row hidden from the caller takes nothing.
CREATE POLICY rma_ticket_items_insert ON public.rma_ticket_items FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing')
                AND EXISTS (SELECT 1 FROM public.rma_tickets_safe t WHERE t.id = rma_id));
CREATE POLICY rma_ticket_items_update ON public.rma_ticket_items FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing')
                AND EXISTS (SELECT 1 FROM public.rma_tickets_safe t WHERE t.id = rma_id));

-- ---------------------------------------------------------------------------
-- Which columns each role may change.

-- Runs as the caller (current_user is the request role); the server's own
-- writes inside procedures pass untouched.
CREATE OR REPLACE FUNCTION public.app_guard_rma_ticket_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') OR TG_OP = 'INSERT' THEN
        RETURN NEW;
    END IF;
    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    v_role := public.app_role();
    IF v_role IN ('admin', 'manager', 'purchasing') THEN
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        CASE v_role
            WHEN 'accountant' THEN ARRAY['status', 'workflow_status', 'credit_note_amount',
                                         'vendor_ap_credit_amount', 'note', 'hold_released',
                                         'closure_outcome']
            ELSE ARRAY[]::pg_catalog.text[]
        END);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_rma_ticket_columns() FROM PUBLIC, anon, authenticated;

-- A line belongs to its ticket for good: moving it to another ticket would
-- slip past the insert policy's check of the ticket.
CREATE OR REPLACE FUNCTION public.app_guard_rma_ticket_item_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') OR TG_OP = 'INSERT' THEN
        RETURN NEW;
    END IF;
    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    IF NEW.rma_id IS DISTINCT FROM OLD.rma_id THEN
        PERFORM public.app_refuse_column('rma_id', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_rma_ticket_item_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_rma_ticket_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.rma_ticket_items
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_rma_ticket_item_columns();

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
