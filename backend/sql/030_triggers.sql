-- Row triggers: new accounts get a profile, the server stamps every write,
-- a line write counts as a change of its document, creators never change,
-- and columns a role may not write are refused by name.

-- A new account is a Sales profile, locked until a manager opens it.
CREATE OR REPLACE FUNCTION public.app_profile_for_new_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
BEGIN
    INSERT INTO public.user_profiles (id, email, full_name, role, active)
    VALUES (NEW.id,
            coalesce(NEW.email, ''),
            coalesce(btrim(NEW.raw_user_meta_data ->> 'full_name'), ''),
            'sales',
            false)
    ON CONFLICT (id) DO NOTHING;
    RETURN NEW;
END
$$;

CREATE TRIGGER zarem_profile_for_new_user
    AFTER INSERT ON auth.users
    FOR EACH ROW EXECUTE FUNCTION public.app_profile_for_new_user();

-- The server's clock decides created_at and updated_at, so pull cursors
-- never depend on a client's clock. The test double can ask to keep the
-- client's stamps while it loads fixtures.
CREATE OR REPLACE FUNCTION public.app_stamp_row() RETURNS trigger
LANGUAGE plpgsql
SET search_path = ''
AS $$
BEGIN
    IF coalesce(current_setting('app.keep_client_timestamps', true), '') IN ('on', 'true', '1') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        NEW.created_at := public.app_now();
    ELSE
        NEW.created_at := OLD.created_at;
    END IF;
    NEW.updated_at := public.app_now();
    RETURN NEW;
END
$$;

-- Whoever made a row stays its creator, also through an upsert that merges.
-- The one exception is the portfolio hand-over procedure, which runs as the
-- owner and marks its own transaction; a request role can set neither.
CREATE OR REPLACE FUNCTION public.app_keep_creator() RETURNS trigger
LANGUAGE plpgsql
SET search_path = ''
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon')
       AND coalesce(current_setting('app.portfolio_handover', true), '') = 'on' THEN
        RETURN NEW;
    END IF;
    NEW.created_by := OLD.created_by;
    RETURN NEW;
END
$$;

-- A line written is its document changed: the parent's updated_at moves, so
-- a pull by updated_at brings the document back with its lines. Runs as the
-- owner because the caller may write lines of a document it may not update.
CREATE OR REPLACE FUNCTION public.app_touch_parent() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    parent_table text := TG_ARGV[0];
    parent_column text := TG_ARGV[1];
    new_parent bigint;
    old_parent bigint;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        new_parent := (to_jsonb(NEW) ->> parent_column)::bigint;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        old_parent := (to_jsonb(OLD) ->> parent_column)::bigint;
    END IF;
    -- Once per document and transaction: a statement over many lines makes
    -- one parent update, not one per line.
    EXECUTE format('UPDATE public.%I SET updated_at = public.app_now() '
                   'WHERE (id = $1 OR id = $2) AND updated_at IS DISTINCT FROM public.app_now()',
                   parent_table)
        USING new_parent, old_parent;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION public.app_refuse_column(p_column text, p_table text) RETURNS void
LANGUAGE plpgsql
SET search_path = ''
AS $$
BEGIN
    RAISE EXCEPTION USING
        ERRCODE = '42501',
        MESSAGE = format('permission denied for column %s of table %s', p_column, p_table);
END
$$;

-- Profiles: nobody rewrites an account's id, e-mail or creation time; an
-- Admin manages every other account, a Manager the Sales and Purchasing
-- accounts (within those two roles); everyone else only its own name and
-- phone. Row security has already narrowed which rows the caller reaches.
-- Writes made by the owner (procedures, triggers, set-up) are not guarded.
CREATE OR REPLACE FUNCTION public.app_guard_profile_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = ''
AS $$
DECLARE
    caller_role text;
    is_self boolean;
    manages boolean;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    caller_role := public.app_role();
    is_self := OLD.id = auth.uid();
    manages := NOT is_self AND (caller_role = 'admin'
        OR (caller_role = 'manager' AND OLD.role IN ('sales', 'purchasing')));

    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    IF NEW.email IS DISTINCT FROM OLD.email THEN
        PERFORM public.app_refuse_column('email', TG_TABLE_NAME);
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role AND NOT (manages
            AND (caller_role = 'admin' OR NEW.role IN ('sales', 'purchasing'))) THEN
        PERFORM public.app_refuse_column('role', TG_TABLE_NAME);
    END IF;
    IF NEW.active IS DISTINCT FROM OLD.active AND NOT manages THEN
        PERFORM public.app_refuse_column('active', TG_TABLE_NAME);
    END IF;
    IF NEW.full_name IS DISTINCT FROM OLD.full_name AND NOT (manages OR is_self) THEN
        PERFORM public.app_refuse_column('full_name', TG_TABLE_NAME);
    END IF;
    IF NEW.phone IS DISTINCT FROM OLD.phone AND NOT (manages OR is_self) THEN
        PERFORM public.app_refuse_column('phone', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;

-- Quotations: only the approval procedure sends or approves a Sales user's
-- quotation, so the pricing policy cannot be stepped around with a write.
CREATE OR REPLACE FUNCTION public.app_guard_quote_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = ''
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon')
       OR public.app_role() IS DISTINCT FROM 'sales' THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        IF lower(btrim(NEW.status)) IN ('sent', 'approved') THEN
            PERFORM public.app_refuse_column('status', TG_TABLE_NAME);
        END IF;
        IF btrim(NEW.approved_by) <> '' THEN
            PERFORM public.app_refuse_column('approved_by', TG_TABLE_NAME);
        END IF;
        IF btrim(NEW.approved_at) <> '' THEN
            PERFORM public.app_refuse_column('approved_at', TG_TABLE_NAME);
        END IF;
    ELSE
        IF NEW.status IS DISTINCT FROM OLD.status
           AND lower(btrim(NEW.status)) IN ('sent', 'approved') THEN
            PERFORM public.app_refuse_column('status', TG_TABLE_NAME);
        END IF;
        IF NEW.approved_by IS DISTINCT FROM OLD.approved_by THEN
            PERFORM public.app_refuse_column('approved_by', TG_TABLE_NAME);
        END IF;
        IF NEW.approved_at IS DISTINCT FROM OLD.approved_at THEN
            PERFORM public.app_refuse_column('approved_at', TG_TABLE_NAME);
        END IF;
    END IF;
    RETURN NEW;
END
$$;

-- One change signal per statement that changed rows: the clients only learn
-- that something changed and pull it themselves.
CREATE OR REPLACE FUNCTION public.app_pulse() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM changed) THEN
        PERFORM realtime.send(
            jsonb_build_object('table', TG_TABLE_NAME, 'at', public.app_utc_text(public.app_now())),
            'db_pulse', 'zarem:sync', true);
    END IF;
    RETURN NULL;
END
$$;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['user_profiles', 'company_settings', 'customers', 'catalog_items',
                             'inventory_movements', 'quotes', 'quote_items', 'sales_orders',
                             'sales_order_items', 'purchase_orders', 'payment_records',
                             'payment_allocations']
    LOOP
        EXECUTE format('CREATE TRIGGER zarem_10_stamp BEFORE INSERT OR UPDATE ON public.%I '
                       'FOR EACH ROW EXECUTE FUNCTION public.app_stamp_row()', t);
        EXECUTE format('CREATE TRIGGER zarem_pulse_insert AFTER INSERT ON public.%I '
                       'REFERENCING NEW TABLE AS changed '
                       'FOR EACH STATEMENT EXECUTE FUNCTION public.app_pulse()', t);
        EXECUTE format('CREATE TRIGGER zarem_pulse_update AFTER UPDATE ON public.%I '
                       'REFERENCING NEW TABLE AS changed '
                       'FOR EACH STATEMENT EXECUTE FUNCTION public.app_pulse()', t);
        EXECUTE format('CREATE TRIGGER zarem_pulse_delete AFTER DELETE ON public.%I '
                       'REFERENCING OLD TABLE AS changed '
                       'FOR EACH STATEMENT EXECUTE FUNCTION public.app_pulse()', t);
    END LOOP;

    FOREACH t IN ARRAY ARRAY['customers', 'catalog_items', 'inventory_movements', 'quotes',
                             'sales_orders', 'purchase_orders', 'payment_records']
    LOOP
        EXECUTE format('CREATE TRIGGER zarem_20_keep_creator BEFORE UPDATE ON public.%I '
                       'FOR EACH ROW EXECUTE FUNCTION public.app_keep_creator()', t);
    END LOOP;
END
$$;

CREATE TRIGGER zarem_30_guard_columns BEFORE UPDATE ON public.user_profiles
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_profile_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_quote_columns();

CREATE TRIGGER zarem_touch_parent AFTER INSERT OR UPDATE OR DELETE ON public.quote_items
    FOR EACH ROW EXECUTE FUNCTION public.app_touch_parent('quotes', 'quote_id');
CREATE TRIGGER zarem_touch_parent AFTER INSERT OR UPDATE OR DELETE ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_touch_parent('sales_orders', 'so_id');
CREATE TRIGGER zarem_touch_parent AFTER INSERT OR UPDATE OR DELETE ON public.payment_allocations
    FOR EACH ROW EXECUTE FUNCTION public.app_touch_parent('payment_records', 'payment_id');
