-- Customers are written by the synchronisation itself: every installation
-- inserts the customers entered on it and patches the ones it changed. What
-- each role may send mirrors what it may edit in the program: Admin and
-- Manager every column; Sales inserts customers and keeps the contact data of
-- any customer up to date, but never their owner or credit terms; the
-- Accountant sets only the credit terms; Purchasing writes no customer. A
-- locked account has no role and so reaches nothing. Deletions stay with the
-- tombstones (no DELETE is granted). Stamps and creators come from the
-- triggers already on the table.

GRANT INSERT, UPDATE ON public.customers TO authenticated;
GRANT USAGE ON SEQUENCE public.customers_id_seq TO authenticated;

CREATE POLICY customers_insert ON public.customers FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'sales'));
CREATE POLICY customers_update ON public.customers FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'sales', 'accountant'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'sales', 'accountant'));

-- Row security admits the row; this decides the columns. It runs after the
-- stamp and creator triggers, so created_at, created_by and updated_at hold
-- the server's values here and are not the caller's to be refused for.
CREATE OR REPLACE FUNCTION public.app_guard_customer_columns() RETURNS trigger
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
        -- A Sales user's new customer starts without credit: granting it is
        -- the Accountant's or a Manager's decision.
        IF v_role = 'sales' THEN
            IF NEW.credit_limit <> 0 THEN
                PERFORM public.app_refuse_column('credit_limit', TG_TABLE_NAME);
            END IF;
            IF NEW.payment_terms_days <> 0 THEN
                PERFORM public.app_refuse_column('payment_terms_days', TG_TABLE_NAME);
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

    IF v_role = 'sales' THEN
        IF NEW.owner_sales_id IS DISTINCT FROM OLD.owner_sales_id THEN
            PERFORM public.app_refuse_column('owner_sales_id', TG_TABLE_NAME);
        END IF;
        IF NEW.owner_sales_name IS DISTINCT FROM OLD.owner_sales_name THEN
            PERFORM public.app_refuse_column('owner_sales_name', TG_TABLE_NAME);
        END IF;
        IF NEW.credit_limit IS DISTINCT FROM OLD.credit_limit THEN
            PERFORM public.app_refuse_column('credit_limit', TG_TABLE_NAME);
        END IF;
        IF NEW.payment_terms_days IS DISTINCT FROM OLD.payment_terms_days THEN
            PERFORM public.app_refuse_column('payment_terms_days', TG_TABLE_NAME);
        END IF;
        RETURN NEW;
    END IF;

    -- The Accountant (the only other role the update policy admits).
    IF NEW.name IS DISTINCT FROM OLD.name THEN
        PERFORM public.app_refuse_column('name', TG_TABLE_NAME);
    END IF;
    IF NEW.company_name IS DISTINCT FROM OLD.company_name THEN
        PERFORM public.app_refuse_column('company_name', TG_TABLE_NAME);
    END IF;
    IF NEW.tax_code IS DISTINCT FROM OLD.tax_code THEN
        PERFORM public.app_refuse_column('tax_code', TG_TABLE_NAME);
    END IF;
    IF NEW.phone IS DISTINCT FROM OLD.phone THEN
        PERFORM public.app_refuse_column('phone', TG_TABLE_NAME);
    END IF;
    IF NEW.email IS DISTINCT FROM OLD.email THEN
        PERFORM public.app_refuse_column('email', TG_TABLE_NAME);
    END IF;
    IF NEW.address IS DISTINCT FROM OLD.address THEN
        PERFORM public.app_refuse_column('address', TG_TABLE_NAME);
    END IF;
    IF NEW.note IS DISTINCT FROM OLD.note THEN
        PERFORM public.app_refuse_column('note', TG_TABLE_NAME);
    END IF;
    IF NEW.owner_sales_id IS DISTINCT FROM OLD.owner_sales_id THEN
        PERFORM public.app_refuse_column('owner_sales_id', TG_TABLE_NAME);
    END IF;
    IF NEW.owner_sales_name IS DISTINCT FROM OLD.owner_sales_name THEN
        PERFORM public.app_refuse_column('owner_sales_name', TG_TABLE_NAME);
    END IF;
    IF NEW.extra_contacts IS DISTINCT FROM OLD.extra_contacts THEN
        PERFORM public.app_refuse_column('extra_contacts', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_customer_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.customers
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_customer_columns();
