-- What the synchronisation writes besides customers: the tombstones of
-- deleted records, the suppliers, and the company settings.
--
-- Tombstones reach the server only through apply_sync_tombstones, which
-- Admin and Manager call (only they delete customers, suppliers, catalog
-- items and quotations in the program). It records each tombstone, keeping
-- the later deletion time, and removes the customer, catalog item or
-- quotation it names unless that row changed after the deletion. Suppliers
-- are removed by the program's own guarded DELETE, so a supplier edited on
-- the server after the deletion stays.
--
-- Suppliers: Admin, Manager and Purchasing insert and update them with
-- every column; Admin and Manager delete them; the Accountant changes only
-- the finance fields, through update_supplier_finance_fields_rpc; Sales
-- neither reads nor writes the supplier side.
--
-- Company settings: an Admin writes the whole row (an upsert on id); a
-- Manager only the operational columns: document prefixes, terms, quotation
-- columns, export style and the QR amount flag. Everyone reads the row.

-- A deletion time as the clients write it (RFC 3339), or NULL when it is
-- not one; words PostgreSQL would read as times ('now', 'epoch') are not.
CREATE OR REPLACE FUNCTION public.app_tombstone_time(p_text text) RETURNS timestamptz
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_text IS NULL OR pg_catalog.btrim(p_text) !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}[Tt ][0-9]{2}:[0-9]{2}' THEN
        RETURN NULL;
    END IF;
    RETURN pg_catalog.btrim(p_text)::timestamptz;
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_tombstone_time(text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_item jsonb;
    v_type text;
    v_key text;
    v_at text;
    v_time timestamptz;
    v_id bigint;
    v_colon integer;
    v_code text;
    v_version integer;
    v_count integer := 0;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager') THEN
        PERFORM public.app_refuse_role('Chỉ Admin hoặc Quản lý mới có quyền đồng bộ lịch sử xóa bản ghi.');
    END IF;
    IF p_tombstones IS NULL OR pg_catalog.jsonb_typeof(p_tombstones) <> 'array' THEN
        RAISE EXCEPTION 'Danh sách bản ghi đã xóa (p_tombstones) không hợp lệ.';
    END IF;

    FOR v_item IN SELECT e FROM pg_catalog.jsonb_array_elements(p_tombstones) AS e LOOP
        IF pg_catalog.jsonb_typeof(v_item) <> 'object' THEN
            CONTINUE;
        END IF;
        v_type := pg_catalog.lower(pg_catalog.btrim(coalesce(v_item ->> 'entity_type', '')));
        v_key := pg_catalog.btrim(coalesce(v_item ->> 'entity_key', ''));
        v_at := pg_catalog.btrim(coalesce(v_item ->> 'deleted_at', ''));
        IF v_type = '' OR v_key = '' THEN
            CONTINUE;
        END IF;
        v_time := public.app_tombstone_time(v_at);

        INSERT INTO public.deleted_records AS d (entity_type, entity_key, deleted_at)
        VALUES (v_type, v_key, v_at)
        ON CONFLICT (entity_type, entity_key) DO UPDATE
           SET deleted_at = EXCLUDED.deleted_at
         WHERE v_time IS NOT NULL
           AND (public.app_tombstone_time(d.deleted_at) IS NULL
                OR v_time > public.app_tombstone_time(d.deleted_at));
        v_count := v_count + 1;

        -- Without a readable time nothing is removed; a row changed after
        -- the deletion stays.
        CONTINUE WHEN v_time IS NULL;
        IF v_type = 'customer' AND v_key ~ '^cloud:\s*-?[0-9]{1,18}\s*$' THEN
            v_id := pg_catalog.btrim(pg_catalog.substr(v_key, 7))::bigint;
            DELETE FROM public.customers c WHERE c.id = v_id AND c.updated_at <= v_time;
        ELSIF v_type = 'catalog' THEN
            DELETE FROM public.catalog_items c
             WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = pg_catalog.lower(v_key) AND c.updated_at <= v_time;
        ELSIF v_type = 'quote' THEN
            v_colon := pg_catalog.length(v_key) - pg_catalog.strpos(pg_catalog.reverse(v_key), ':') + 1;
            CONTINUE WHEN pg_catalog.strpos(v_key, ':') = 0;
            v_code := pg_catalog.btrim(pg_catalog.substr(v_key, 1, v_colon - 1));
            CONTINUE WHEN v_code = '' OR pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1)) !~ '^-?[0-9]{1,9}$';
            v_version := pg_catalog.btrim(pg_catalog.substr(v_key, v_colon + 1))::integer;
            DELETE FROM public.quotes q
             WHERE q.quote_code = v_code AND q.version = GREATEST(v_version, 1)
               AND q.updated_at <= v_time;
        END IF;
    END LOOP;
    RETURN v_count;
END
$$;
REVOKE ALL ON FUNCTION public.apply_sync_tombstones(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.apply_sync_tombstones(jsonb) TO authenticated;

-- Suppliers
GRANT INSERT, UPDATE, DELETE ON public.suppliers TO authenticated;
GRANT USAGE ON SEQUENCE public.suppliers_id_seq TO authenticated;

CREATE POLICY suppliers_insert ON public.suppliers FOR INSERT TO authenticated
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing'));
-- The Accountant reaches the row so the guard below can refuse it by name
-- instead of the update silently changing nothing.
CREATE POLICY suppliers_update ON public.suppliers FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'))
    WITH CHECK (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant'));
CREATE POLICY suppliers_delete ON public.suppliers FOR DELETE TO authenticated
    USING (public.app_role() IN ('admin', 'manager'));

CREATE OR REPLACE FUNCTION public.app_guard_supplier_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Kế toán chỉ cập nhật thông tin tài chính nhà cung cấp qua update_supplier_finance_fields_rpc.';
    END IF;
    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_supplier_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE UPDATE ON public.suppliers
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_supplier_columns();

-- Company settings
GRANT INSERT, UPDATE ON public.company_settings TO authenticated;

CREATE POLICY company_settings_insert ON public.company_settings FOR INSERT TO authenticated
    WITH CHECK (public.app_role() = 'admin');
CREATE POLICY company_settings_update ON public.company_settings FOR UPDATE TO authenticated
    USING (public.app_role() IN ('admin', 'manager'))
    WITH CHECK (public.app_role() IN ('admin', 'manager'));

-- Runs after the stamp trigger, so created_at and updated_at hold the
-- server's values and are never the caller's to be refused for.
CREATE OR REPLACE FUNCTION public.app_guard_company_settings_columns() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') OR public.app_role() IS DISTINCT FROM 'manager' THEN
        RETURN NEW;
    END IF;
    IF NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM public.app_refuse_column('id', TG_TABLE_NAME);
    END IF;
    IF NEW.name IS DISTINCT FROM OLD.name THEN
        PERFORM public.app_refuse_column('name', TG_TABLE_NAME);
    END IF;
    IF NEW.tax_code IS DISTINCT FROM OLD.tax_code THEN
        PERFORM public.app_refuse_column('tax_code', TG_TABLE_NAME);
    END IF;
    IF NEW.address IS DISTINCT FROM OLD.address THEN
        PERFORM public.app_refuse_column('address', TG_TABLE_NAME);
    END IF;
    IF NEW.phone IS DISTINCT FROM OLD.phone THEN
        PERFORM public.app_refuse_column('phone', TG_TABLE_NAME);
    END IF;
    IF NEW.fax IS DISTINCT FROM OLD.fax THEN
        PERFORM public.app_refuse_column('fax', TG_TABLE_NAME);
    END IF;
    IF NEW.email IS DISTINCT FROM OLD.email THEN
        PERFORM public.app_refuse_column('email', TG_TABLE_NAME);
    END IF;
    IF NEW.bank_account IS DISTINCT FROM OLD.bank_account THEN
        PERFORM public.app_refuse_column('bank_account', TG_TABLE_NAME);
    END IF;
    IF NEW.bank_bin IS DISTINCT FROM OLD.bank_bin THEN
        PERFORM public.app_refuse_column('bank_bin', TG_TABLE_NAME);
    END IF;
    IF NEW.bank_account_no IS DISTINCT FROM OLD.bank_account_no THEN
        PERFORM public.app_refuse_column('bank_account_no', TG_TABLE_NAME);
    END IF;
    IF NEW.bank_account_holder IS DISTINCT FROM OLD.bank_account_holder THEN
        PERFORM public.app_refuse_column('bank_account_holder', TG_TABLE_NAME);
    END IF;
    IF NEW.logo_path IS DISTINCT FROM OLD.logo_path THEN
        PERFORM public.app_refuse_column('logo_path', TG_TABLE_NAME);
    END IF;
    IF NEW.min_margin_pct IS DISTINCT FROM OLD.min_margin_pct THEN
        PERFORM public.app_refuse_column('min_margin_pct', TG_TABLE_NAME);
    END IF;
    IF NEW.sales_max_discount_pct IS DISTINCT FROM OLD.sales_max_discount_pct THEN
        PERFORM public.app_refuse_column('sales_max_discount_pct', TG_TABLE_NAME);
    END IF;
    IF NEW.default_reservation_hours IS DISTINCT FROM OLD.default_reservation_hours THEN
        PERFORM public.app_refuse_column('default_reservation_hours', TG_TABLE_NAME);
    END IF;
    IF NEW.credit_control_mode IS DISTINCT FROM OLD.credit_control_mode THEN
        PERFORM public.app_refuse_column('credit_control_mode', TG_TABLE_NAME);
    END IF;
    IF NEW.bank_fee_tolerance_vnd IS DISTINCT FROM OLD.bank_fee_tolerance_vnd THEN
        PERFORM public.app_refuse_column('bank_fee_tolerance_vnd', TG_TABLE_NAME);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_guard_company_settings_columns() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_30_guard_columns BEFORE UPDATE ON public.company_settings
    FOR EACH ROW EXECUTE FUNCTION public.app_guard_company_settings_columns();

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
