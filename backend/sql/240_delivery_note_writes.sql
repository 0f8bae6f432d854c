-- Delivery notes are written by the synchronisation itself: each
-- installation upserts the notes entered on it by their codes, posts the
-- lines of a note it creates as one array and patches the quantities of
-- lines it changed. A note waiting for dispatch goes up through
-- request_pending_dispatch_dn_rpc, which is how Sales creates notes; Sales
-- writes no note row directly. What each role may send mirrors what it may
-- edit in the program: Admin and Manager every column; Purchasing the
-- dispatch status and the delivery facts, never the e-invoice (the
-- Accountant's); the Accountant the e-invoice and the invoiced state.
-- Deletions stay with the tombstones (no DELETE is granted). Stamps, the
-- creator and the parent touch come from the triggers already on the tables.

GRANT INSERT, UPDATE ON public.delivery_notes, public.delivery_note_items TO authenticated;
GRANT USAGE ON SEQUENCE public.delivery_notes_id_seq, public.delivery_note_items_id_seq TO authenticated;

-- ---------------------------------------------------------------------------
-- Who reaches which rows.

CREATE POLICY delivery_notes_insert ON public.delivery_notes FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
-- Sales is admitted to the notes it sees so that the column guard, not an
-- empty answer, tells it that it may not change them.
CREATE POLICY delivery_notes_update ON public.delivery_notes FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_order_id(so_id)))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
                OR (public.app_role() = 'sales' AND public.app_sales_sees_order_id(so_id)));

CREATE POLICY delivery_note_items_insert ON public.delivery_note_items FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
CREATE POLICY delivery_note_items_update ON public.delivery_note_items FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));

-- ---------------------------------------------------------------------------
-- Which columns each role may change.

-- The guards run as the caller (current_user is the request role); the
-- dispatch procedure and the other owner's writes are not guarded.
CREATE OR REPLACE FUNCTION public.app_guard_delivery_note_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    v_role := public.app_role();
    IF TG_OP = 'INSERT' THEN
        -- Purchasing creates the notes it delivered; the e-invoice comes
        -- later, from the Accountant.
        IF v_role = 'purchasing' THEN
            IF pg_catalog.btrim(NEW.einvoice_no) <> '' THEN
                PERFORM public.app_refuse_column('einvoice_no', TG_TABLE_NAME);
            END IF;
            IF pg_catalog.btrim(NEW.einvoice_date) <> '' THEN
                PERFORM public.app_refuse_column('einvoice_date', TG_TABLE_NAME);
            END IF;
        END IF;
        RETURN NEW;
    END IF;

    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    IF v_role IN ('admin', 'manager') THEN
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        CASE v_role
            WHEN 'purchasing' THEN ARRAY['status', 'dispatch_state', 'delivery_date', 'receiver_name', 'note']
            WHEN 'accountant' THEN ARRAY['status', 'dispatch_state', 'einvoice_no', 'einvoice_date', 'note']
            ELSE ARRAY[]::pg_catalog.text[]
        END);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_delivery_note_columns() FROM PUBLIC, anon, authenticated;

-- A line, once up, changes only in what comes back after the delivery: the
-- returned quantity, the serial numbers and the actual cost.
CREATE OR REPLACE FUNCTION public.app_guard_delivery_note_item_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') OR TG_OP = 'INSERT' THEN
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        ARRAY['returned_qty', 'serial_numbers', 'actual_unit_cost']);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_delivery_note_item_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_delivery_note_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.delivery_note_items
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_delivery_note_item_columns();

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
