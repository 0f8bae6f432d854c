-- Row security: the project itself decides what each role reads and writes,
-- so a request sent past the program's own checks is refused all the same.
-- Admin, Manager, Purchasing and Accountant read every business row; Sales
-- reads the profiles, the company settings, its own quotations and sales
-- orders and the customer payments on them. An account that is locked or has no profile
-- reads only its own profile and writes nothing.

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['user_profiles', 'company_settings', 'customers', 'catalog_items',
                             'inventory_movements', 'quotes', 'quote_items', 'sales_orders',
                             'sales_order_items', 'purchase_orders', 'payment_records',
                             'payment_allocations']
    LOOP
        EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', t);
    END LOOP;
END
$$;

-- Profiles
CREATE POLICY profiles_read ON public.user_profiles FOR SELECT TO authenticated
    USING (id = auth.uid() OR public.app_is_active());
CREATE POLICY profiles_admin_update ON public.user_profiles FOR UPDATE TO authenticated
    USING (public.app_role() = 'admin')
    WITH CHECK (public.app_role() = 'admin');
CREATE POLICY profiles_manager_update ON public.user_profiles FOR UPDATE TO authenticated
    USING (public.app_role() = 'manager' AND role IN ('sales', 'purchasing'))
    WITH CHECK (public.app_role() = 'manager' AND role IN ('sales', 'purchasing'));
CREATE POLICY profiles_own_update ON public.user_profiles FOR UPDATE TO authenticated
    USING (id = auth.uid() AND public.app_is_active())
    WITH CHECK (id = auth.uid() AND public.app_is_active());

-- The company settings: every active account
CREATE POLICY company_settings_read ON public.company_settings FOR SELECT TO authenticated
    USING (public.app_is_active());

-- Customers, the catalog (with its costs), the stock ledger and purchasing:
-- not Sales, whose copies come through the shapes the synchronisation serves.
CREATE POLICY customers_read ON public.customers FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));
CREATE POLICY catalog_items_read ON public.catalog_items FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));
CREATE POLICY inventory_movements_read ON public.inventory_movements FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));
CREATE POLICY purchase_orders_read ON public.purchase_orders FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));

-- Quotations
CREATE POLICY quotes_read ON public.quotes FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_quote(created_by)));
CREATE POLICY quotes_insert ON public.quotes FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager')
                OR (public.app_role() = 'sales' AND public.app_sales_sees_quote(created_by)));
CREATE POLICY quotes_update ON public.quotes FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_quote(created_by)
               AND lower(btrim(status)) NOT IN ('sent', 'approved', 'superseded')))
    WITH CHECK (public.app_role() IN ('admin', 'manager')
                OR (public.app_role() = 'sales' AND public.app_sales_sees_quote(created_by)));
CREATE POLICY quotes_delete ON public.quotes FOR DELETE TO authenticated
    USING (public.app_role() IN ('admin', 'manager')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_quote(created_by)
               AND lower(btrim(status)) NOT IN ('sent', 'approved', 'superseded')));
-- A line is visible with its quotation (the sub-query is itself under the
-- quotation's row security).
CREATE POLICY quote_items_read ON public.quote_items FOR SELECT TO authenticated
    USING (EXISTS (SELECT 1 FROM public.quotes q WHERE q.id = quote_id));

-- Sales orders
CREATE POLICY sales_orders_read ON public.sales_orders FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_order(created_by, quote_id)));
CREATE POLICY sales_order_items_read ON public.sales_order_items FOR SELECT TO authenticated
    USING (EXISTS (SELECT 1 FROM public.sales_orders so WHERE so.id = so_id));

-- Payments
CREATE POLICY payment_records_read ON public.payment_records FOR SELECT TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_payment(id)));
CREATE POLICY payment_allocations_read ON public.payment_allocations FOR SELECT TO authenticated
    USING (EXISTS (SELECT 1 FROM public.payment_records p WHERE p.id = payment_id));
