-- Sales orders and purchase orders are written by the synchronisation itself:
-- each installation upserts the orders entered on it by their codes, posts
-- the lines of an order it creates as one array and patches the quantities
-- of lines it changed. What each role may send mirrors what it may edit in
-- the program: Admin and Manager every column; Purchasing and the Accountant
-- only the columns their work touches; Sales creates its own orders (and
-- their lines, once) but edits none afterwards. Deletions stay with the
-- tombstones (no DELETE is granted). Stamps and creators come from the
-- triggers already on the tables.
--
-- The paid amounts are not anyone's to send. Every installation carries a
-- copy of them in the rows it pushes, and a copy made before another user's
-- receipt arrived would otherwise overwrite it: an admin's note edit could
-- erase a receipt. The server computes them from its own payments whenever
-- an order row is written, whatever the row says.

GRANT INSERT, UPDATE ON public.sales_orders, public.sales_order_items,
    public.purchase_orders, public.purchase_order_items TO authenticated;
GRANT USAGE ON SEQUENCE public.sales_orders_id_seq, public.sales_order_items_id_seq,
    public.purchase_orders_id_seq, public.purchase_order_items_id_seq TO authenticated;

-- ---------------------------------------------------------------------------
-- Who reaches which rows.

-- Sales adds lines only to an order it created and that had no line before
-- this transaction: the lines of an order go up once, with the order, and a
-- Sales user never adds to someone else's order. Reads the lines as the
-- owner, because Sales reads no line row itself.
CREATE OR REPLACE FUNCTION public.app_sales_may_add_order_lines(p_so_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM public.sales_orders so
                    WHERE so.id = p_so_id AND so.created_by IS NOT DISTINCT FROM auth.uid()
                      AND auth.uid() IS NOT NULL)
       AND NOT EXISTS (SELECT 1 FROM public.sales_order_items i
                        WHERE i.so_id = p_so_id AND i.created_at < public.app_now())
$$;
REVOKE ALL ON FUNCTION public.app_sales_may_add_order_lines(bigint) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.app_sales_may_add_order_lines(bigint) TO authenticated;

CREATE POLICY sales_orders_insert ON public.sales_orders FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'sales', 'purchasing'));
-- Sales is admitted to the rows it sees so that the column guard, not an
-- empty answer, tells it that it may not change them.
CREATE POLICY sales_orders_update ON public.sales_orders FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           OR (public.app_role() = 'sales' AND public.app_sales_sees_order(created_by, quote_id)))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
                OR (public.app_role() = 'sales' AND public.app_sales_sees_order(created_by, quote_id)));

CREATE POLICY sales_order_items_insert ON public.sales_order_items FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing')
                OR (public.app_role() = 'sales' AND public.app_sales_may_add_order_lines(so_id)));
CREATE POLICY sales_order_items_update ON public.sales_order_items FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));

CREATE POLICY purchase_orders_insert ON public.purchase_orders FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
CREATE POLICY purchase_orders_update ON public.purchase_orders FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));

CREATE POLICY purchase_order_items_insert ON public.purchase_order_items FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
CREATE POLICY purchase_order_items_update ON public.purchase_order_items FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));

-- ---------------------------------------------------------------------------
-- Which columns each role may change.

-- Refuses the first column, in table order, whose value the update changes
-- and that is not in p_allowed. The stamps and the creator are the server's
-- (the triggers before this one already set them), so they never count.
CREATE OR REPLACE FUNCTION public.app_guard_changed_columns(
    p_table regclass, p_new jsonb, p_old jsonb, p_allowed text[]) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_column pg_catalog.text;
BEGIN
    FOR v_column IN
        SELECT a.attname FROM pg_catalog.pg_attribute a
         WHERE a.attrelid = p_table AND a.attnum > 0 AND NOT a.attisdropped
         ORDER BY a.attnum
    LOOP
        CONTINUE WHEN v_column IN ('created_at', 'updated_at', 'created_by')
                   OR v_column = ANY (p_allowed);
        IF (p_new -> v_column) IS DISTINCT FROM (p_old -> v_column) THEN
            PERFORM public.app_refuse_column(v_column, (SELECT c.relname FROM pg_catalog.pg_class c
                                                         WHERE c.oid = p_table));
        END IF;
    END LOOP;
END
$$;
-- The guards run as the caller, so the caller may run this; it only refuses.
REVOKE ALL ON FUNCTION public.app_guard_changed_columns(regclass, jsonb, jsonb, text[]) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.app_guard_changed_columns(regclass, jsonb, jsonb, text[]) TO authenticated;

-- The guards run as the caller (current_user is the request role). The
-- Accountant's list holds the paid amounts and the deposit status, which its
-- patch carries: what it sends is taken without complaint and then replaced
-- by the server's own figures (zarem_40_paid_amounts), so a stale copy does
-- no harm and does not stop a run. Admin and Manager send whole rows alike.
CREATE OR REPLACE FUNCTION public.app_guard_sales_order_columns() RETURNS trigger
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
        -- Granting credit is a Manager's decision, made through its procedure.
        IF v_role NOT IN ('admin', 'manager') THEN
            IF pg_catalog.btrim(NEW.credit_override_by) <> '' THEN
                PERFORM public.app_refuse_column('credit_override_by', TG_TABLE_NAME);
            END IF;
            IF pg_catalog.btrim(NEW.credit_override_reason) <> '' THEN
                PERFORM public.app_refuse_column('credit_override_reason', TG_TABLE_NAME);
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
            WHEN 'purchasing' THEN ARRAY['status', 'reservation_expires_at', 'note']
            WHEN 'accountant' THEN ARRAY['deposit_paid', 'deposit_status', 'paid_amount', 'note']
            ELSE ARRAY[]::pg_catalog.text[]
        END);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_sales_order_columns() FROM PUBLIC, anon, authenticated;

-- A line, once up, changes only in its quantities: reserved, delivered and
-- invoiced. A Sales user's new line carries no cost: Sales does not know it.
CREATE OR REPLACE FUNCTION public.app_guard_sales_order_item_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        IF public.app_role() = 'sales' AND NEW.estimated_cost_price <> 0 THEN
            PERFORM public.app_refuse_column('estimated_cost_price', TG_TABLE_NAME);
        END IF;
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        ARRAY['reserved_qty', 'delivered_qty', 'invoiced_qty']);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_sales_order_item_columns() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_guard_purchase_order_columns() RETURNS trigger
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
    IF v_role IN ('admin', 'manager') THEN
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        CASE v_role
            WHEN 'purchasing' THEN ARRAY['supplier_id', 'supplier_name', 'status', 'order_date',
                                         'expected_date', 'vendor_invoice_no', 'total_amount',
                                         'ap_due_date', 'note']
            WHEN 'accountant' THEN ARRAY['vendor_invoice_no', 'ap_paid_amount', 'ap_due_date', 'note']
            ELSE ARRAY[]::pg_catalog.text[]
        END);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_purchase_order_columns() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_guard_purchase_order_item_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') OR TG_OP = 'INSERT' THEN
        RETURN NEW;
    END IF;
    PERFORM public.app_guard_changed_columns(TG_RELID, pg_catalog.to_jsonb(NEW), pg_catalog.to_jsonb(OLD),
        ARRAY['ordered_qty', 'received_qty', 'rejected_qty', 'unit_cost', 'vat_percent', 'line_total']);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_purchase_order_item_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_sales_order_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_sales_order_item_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_purchase_order_columns();
CREATE TRIGGER zarem_30_guard_columns BEFORE INSERT OR UPDATE ON public.purchase_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_purchase_order_item_columns();

-- ---------------------------------------------------------------------------
-- The paid amounts, computed by the server.

-- Money received on a sales order: posted receipts allocated to it, plus
-- receipts that name it and have no allocation at all, less the refunds that
-- name it; never below 0. The deposit follows from it with the company's
-- bank-fee tolerance. The program computes the same figures locally.
CREATE OR REPLACE FUNCTION public.app_sales_order_paid(
    p_so_id bigint, p_deposit_required bigint, p_credit_override_by text,
    OUT paid_amount bigint, OUT deposit_paid bigint, OUT deposit_status text)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_tolerance bigint;
    v_overridden boolean := pg_catalog.btrim(coalesce(p_credit_override_by, '')) <> '';
BEGIN
    SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0) INTO paid_amount
      FROM public.payment_allocations pa
      JOIN public.payment_records pr ON pr.id = pa.payment_id
     WHERE pg_catalog.lower(pg_catalog.btrim(pa.ref_type)) = 'so' AND pa.ref_id = p_so_id
       AND pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ar'
       AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
       AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset');
    paid_amount := paid_amount
        + (SELECT coalesce(pg_catalog.sum(pr.amount), 0)
             FROM public.payment_records pr
            WHERE pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ar'
              AND pg_catalog.lower(pg_catalog.btrim(pr.ref_type)) = 'so' AND pr.ref_id = p_so_id
              AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
              AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset')
              AND NOT EXISTS (SELECT 1 FROM public.payment_allocations pa WHERE pa.payment_id = pr.id))
        - (SELECT coalesce(pg_catalog.sum(pr.amount), 0)
             FROM public.payment_records pr
            WHERE pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ar_refund'
              AND pg_catalog.lower(pg_catalog.btrim(pr.ref_type)) = 'so' AND pr.ref_id = p_so_id
              AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
              AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset'));
    paid_amount := greatest(paid_amount, 0);
    SELECT cs.bank_fee_tolerance_vnd INTO v_tolerance FROM public.company_settings cs WHERE cs.id = 1;
    v_tolerance := greatest(coalesce(v_tolerance, 50000), 0);

    IF coalesce(p_deposit_required, 0) < 1 THEN
        deposit_paid := 0;
        deposit_status := 'not_required';
    ELSE
        deposit_paid := least(paid_amount, p_deposit_required);
        IF deposit_paid + v_tolerance >= p_deposit_required THEN
            deposit_status := 'paid';
        ELSIF v_overridden THEN
            deposit_status := 'overridden';
        ELSIF paid_amount < 1 THEN
            deposit_status := 'unpaid';
        ELSE
            deposit_status := 'partial';
        END IF;
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_sales_order_paid(bigint, bigint, text) FROM PUBLIC, anon, authenticated;

-- Money paid on a purchase order: allocated supplier payments plus the
-- unallocated ones that name it.
CREATE OR REPLACE FUNCTION public.app_purchase_order_paid(p_po_id bigint) RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT greatest(
        (SELECT coalesce(pg_catalog.sum(pa.allocated_amount), 0)
           FROM public.payment_allocations pa
           JOIN public.payment_records pr ON pr.id = pa.payment_id
          WHERE pg_catalog.lower(pg_catalog.btrim(pa.ref_type)) = 'po' AND pa.ref_id = p_po_id
            AND pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ap'
            AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
            AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset'))
      + (SELECT coalesce(pg_catalog.sum(pr.amount), 0)
           FROM public.payment_records pr
          WHERE pg_catalog.lower(pg_catalog.btrim(pr.direction)) = 'ap'
            AND pg_catalog.lower(pg_catalog.btrim(pr.ref_type)) = 'po' AND pr.ref_id = p_po_id
            AND pg_catalog.lower(pg_catalog.btrim(pr.status)) <> 'voided'
            AND pg_catalog.lower(pg_catalog.btrim(pr.method)) NOT IN ('offset', 'cn_offset')
            AND NOT EXISTS (SELECT 1 FROM public.payment_allocations pa WHERE pa.payment_id = pr.id)),
        0)::bigint
$$;
REVOKE ALL ON FUNCTION public.app_purchase_order_paid(bigint) FROM PUBLIC, anon, authenticated;

-- What a request's row is to hold. The trigger below runs as the caller,
-- so it can tell a request's own write (current_user is the request role)
-- from the server's writes inside the procedures, which already hold the
-- server's figures (the refresh below) or set the status by their own rule
-- (the credit override). Reading the payments needs the owner's rights;
-- this answers only for an order the caller may read, or one not written
-- yet, so it tells nobody more than the row itself will. Anyone else gets
-- nothing owed and nothing paid; the row security refuses their write
-- right after.
CREATE OR REPLACE FUNCTION public.app_sales_order_paid_for_caller(
    p_so_id bigint, p_deposit_required bigint, p_credit_override_by text,
    OUT paid_amount bigint, OUT deposit_paid bigint, OUT deposit_status text)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := public.app_role();
BEGIN
    IF v_role IS NULL
       OR (v_role = 'sales'
           AND EXISTS (SELECT 1 FROM public.sales_orders so WHERE so.id = p_so_id
                        AND NOT public.app_sales_sees_order(so.created_by, so.quote_id))) THEN
        paid_amount := 0;
        deposit_paid := 0;
        deposit_status := 'not_required';
        RETURN;
    END IF;
    SELECT c.paid_amount, c.deposit_paid, c.deposit_status INTO paid_amount, deposit_paid, deposit_status
      FROM public.app_sales_order_paid(p_so_id, p_deposit_required, p_credit_override_by) c;
END
$$;
REVOKE ALL ON FUNCTION public.app_sales_order_paid_for_caller(bigint, bigint, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.app_sales_order_paid_for_caller(bigint, bigint, text) TO authenticated;

CREATE OR REPLACE FUNCTION public.app_purchase_order_paid_for_caller(p_po_id bigint) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing', 'accountant') THEN
        RETURN 0;
    END IF;
    RETURN public.app_purchase_order_paid(p_po_id);
END
$$;
REVOKE ALL ON FUNCTION public.app_purchase_order_paid_for_caller(bigint) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.app_purchase_order_paid_for_caller(bigint) TO authenticated;

-- Runs after the column guard: the guard judged what was sent, this sets
-- what the server knows.
CREATE OR REPLACE FUNCTION public.app_set_sales_order_paid() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    SELECT c.paid_amount, c.deposit_paid, c.deposit_status
      INTO NEW.paid_amount, NEW.deposit_paid, NEW.deposit_status
      FROM public.app_sales_order_paid_for_caller(NEW.id, NEW.deposit_required, NEW.credit_override_by) c;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_set_sales_order_paid() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_set_purchase_order_paid() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    NEW.ap_paid_amount := public.app_purchase_order_paid_for_caller(NEW.id);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_set_purchase_order_paid() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_40_paid_amounts BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_set_sales_order_paid();
CREATE TRIGGER zarem_40_paid_amounts BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_set_purchase_order_paid();

-- The recompute of one order after a payment changed, with the same
-- computation. record_payment_record keeps calling these.
CREATE OR REPLACE FUNCTION public.app_refresh_sales_order_payment(p_so_id bigint) RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE public.sales_orders so
       SET paid_amount = c.paid_amount, deposit_paid = c.deposit_paid, deposit_status = c.deposit_status
      FROM public.sales_orders cur
     CROSS JOIN LATERAL public.app_sales_order_paid(cur.id, cur.deposit_required, cur.credit_override_by) c
     WHERE so.id = p_so_id AND cur.id = so.id
$$;

CREATE OR REPLACE FUNCTION public.app_refresh_purchase_order_payment(p_po_id bigint) RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE public.purchase_orders po SET ap_paid_amount = public.app_purchase_order_paid(po.id) WHERE po.id = p_po_id
$$;
REVOKE ALL ON FUNCTION public.app_refresh_sales_order_payment(bigint), public.app_refresh_purchase_order_payment(bigint)
    FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_refresh_named_order(p_ref_type text, p_ref_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_ref_id IS NULL OR p_ref_id < 1 THEN
        RETURN;
    END IF;
    CASE pg_catalog.lower(pg_catalog.btrim(coalesce(p_ref_type, '')))
        WHEN 'so' THEN PERFORM public.app_refresh_sales_order_payment(p_ref_id);
        WHEN 'po' THEN PERFORM public.app_refresh_purchase_order_payment(p_ref_id);
        ELSE NULL;
    END CASE;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_named_order(text, bigint) FROM PUBLIC, anon, authenticated;

-- A payment written, voided or re-allocated changes what its orders hold:
-- the order it names and every order its allocations name.
CREATE OR REPLACE FUNCTION public.app_refresh_orders_of_payment() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a record;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        PERFORM public.app_refresh_named_order(NEW.ref_type, NEW.ref_id);
        FOR a IN SELECT DISTINCT pa.ref_type, pa.ref_id FROM public.payment_allocations pa
                  WHERE pa.payment_id = NEW.id LOOP
            PERFORM public.app_refresh_named_order(a.ref_type, a.ref_id);
        END LOOP;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        PERFORM public.app_refresh_named_order(OLD.ref_type, OLD.ref_id);
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_payment() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_refresh_orders_of_allocation() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF TG_OP <> 'DELETE' THEN
        PERFORM public.app_refresh_named_order(NEW.ref_type, NEW.ref_id);
        -- The payment's own order counted it as unallocated until now.
        PERFORM public.app_refresh_named_order(pr.ref_type, pr.ref_id)
           FROM public.payment_records pr WHERE pr.id = NEW.payment_id;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        PERFORM public.app_refresh_named_order(OLD.ref_type, OLD.ref_id);
        PERFORM public.app_refresh_named_order(pr.ref_type, pr.ref_id)
           FROM public.payment_records pr WHERE pr.id = OLD.payment_id;
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_refresh_orders_of_allocation() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_refresh_orders AFTER INSERT OR UPDATE OR DELETE ON public.payment_records
    FOR EACH ROW EXECUTE FUNCTION public.app_refresh_orders_of_payment();
CREATE TRIGGER zarem_refresh_orders AFTER INSERT OR UPDATE OR DELETE ON public.payment_allocations
    FOR EACH ROW EXECUTE FUNCTION public.app_refresh_orders_of_allocation();

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
