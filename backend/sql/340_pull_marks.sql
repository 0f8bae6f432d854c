-- What an installation pulls is chosen by a change mark the server keeps
-- apart from the edit time.
--
-- The pull asked for rows whose updated_at is after the previous run's
-- start. But updated_at is the edit time the merges compare, and the server
-- keeps it on purpose when the change is its own doing: a voucher's
-- recompute of an order's paid figures, links cleared by a deletion. Such a
-- row never came again: an order an installation held as newer (its own
-- receipt had moved its local time) kept the old status for good, and the
-- lines and delivery-note lines written beside it stayed on the cloud only.
--
-- Every write of a pulled row now stamps `pull_mark` with the number of the
-- transaction that writes it, whatever the edit time does. A run first asks
-- `get_pull_mark` for the oldest transaction still running; every
-- transaction below it has ended, so everything it wrote is seen by the
-- run's fetches, and every later write carries a mark at or above it. The
-- next run asks for marks at or above that number: nothing is skipped
-- however long a write took or in what order the writes reached the server.
-- Rows written before this file carry 0 and come with the first pull that
-- has no mark (a full one).

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['customers', 'catalog_items', 'quotes', 'quote_items', 'suppliers',
                             'sourcing_requests', 'sales_orders', 'sales_order_items', 'purchase_orders',
                             'purchase_order_items', 'goods_receipts', 'delivery_notes', 'delivery_note_items',
                             'payment_records', 'payment_allocations', 'rma_tickets', 'rma_ticket_items']
    LOOP
        EXECUTE pg_catalog.format('ALTER TABLE public.%I ADD COLUMN pull_mark bigint NOT NULL DEFAULT 0', t);
        EXECUTE pg_catalog.format('CREATE INDEX %I ON public.%I (pull_mark)', t || '_pull_mark_idx', t);
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION public.app_stamp_pull_mark() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    NEW.pull_mark := pg_catalog.pg_current_xact_id()::text::bigint;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_stamp_pull_mark() FROM PUBLIC, anon, authenticated;

-- Last of the BEFORE triggers (they run in name order): the column guards
-- and the rules that keep the edit time compare rows before the mark moves.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['customers', 'catalog_items', 'quotes', 'quote_items', 'suppliers',
                             'sourcing_requests', 'sales_orders', 'sales_order_items', 'purchase_orders',
                             'purchase_order_items', 'goods_receipts', 'delivery_notes', 'delivery_note_items',
                             'payment_records', 'payment_allocations', 'rma_tickets', 'rma_ticket_items']
    LOOP
        EXECUTE pg_catalog.format('CREATE TRIGGER zarem_90_pull_mark BEFORE INSERT OR UPDATE ON public.%I '
                                  'FOR EACH ROW EXECUTE FUNCTION public.app_stamp_pull_mark()', t);
    END LOOP;
END
$$;

-- The mark a run starts from: the oldest transaction still running, or the
-- next one when none runs. Asked before the run's first push.
CREATE OR REPLACE FUNCTION public.get_pull_mark() RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.pg_snapshot_xmin(pg_catalog.pg_current_snapshot())::text::bigint
$$;
REVOKE ALL ON FUNCTION public.get_pull_mark() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_pull_mark() TO authenticated;

-- The masked views show the mark too (new columns go last).
CREATE OR REPLACE VIEW public.catalog_items_safe WITH (security_barrier = false) AS
SELECT c.id, c.sku, c.name, c.category, c.unit,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE c.cost_price END AS cost_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE c.latest_sourcing_cost END
           AS latest_sourcing_cost,
       c.sell_price, c.floor_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE c.cost_updated_at END AS cost_updated_at,
       c.stock_qty, c.reserved_qty, c.warranty_hold_qty, c.min_stock_qty, c.serial_tracked,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE c.preferred_supplier_id END
           AS preferred_supplier_id,
       c.bin_location, c.custom_fields, c.description, c.image_hash,
       c.created_by, c.created_at, c.updated_at, c.pull_mark
  FROM public.catalog_items c;

CREATE OR REPLACE VIEW public.quote_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.quote_id, i.sort_order, i.catalog_item_id, i.sku, i.item_name, i.unit, i.quantity,
       i.unit_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.cost_price END AS cost_price,
       i.floor_price, i.line_total, i.vat_percent, i.sourcing_status, i.price_valid_until,
       i.custom_fields, i.image_hash, i.note, i.created_at, i.updated_at, i.pull_mark
  FROM public.quote_items i;

CREATE OR REPLACE VIEW public.sourcing_requests_safe WITH (security_barrier = false) AS
SELECT s.id, s.quote_id, s.quote_item_id, s.quote_code, s.catalog_item_id, s.sku, s.item_name, s.unit,
       s.requested_qty, s.needed_by, s.status,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE s.supplier_id END AS supplier_id,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE s.supplier_name END AS supplier_name,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE s.cost_price END AS cost_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE s.vendor_quote_ref END AS vendor_quote_ref,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '[]' ELSE s.vendor_quotes_json END
           AS vendor_quotes_json,
       s.suggested_sell_price, s.floor_price, s.lead_time, s.price_valid_until, s.public_note,
       s.requested_by, s.requested_by_id, s.responded_by, s.created_at, s.updated_at, s.pull_mark
  FROM public.sourcing_requests s;

CREATE OR REPLACE VIEW public.sales_order_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.so_id, i.quote_item_id, i.catalog_item_id, i.sku, i.item_name, i.unit,
       i.ordered_qty, i.reserved_qty, i.delivered_qty, i.invoiced_qty, i.unit_price, i.net_unit_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.estimated_cost_price END
           AS estimated_cost_price,
       i.vat_percent, i.line_total, i.created_at, i.updated_at, i.sort_order, i.pull_mark
  FROM public.sales_order_items i;

CREATE OR REPLACE VIEW public.delivery_note_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.dn_id, i.so_item_id, i.catalog_item_id, i.sort_order, i.sku, i.item_name, i.unit,
       i.ordered_qty, i.delivered_qty, i.returned_qty,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.actual_unit_cost END AS actual_unit_cost,
       i.serial_numbers, i.created_at, i.updated_at, i.pull_mark
  FROM public.delivery_note_items i;

CREATE OR REPLACE VIEW public.rma_tickets_safe WITH (security_barrier = false) AS
SELECT t.id, t.rma_code, t.ticket_type, t.so_id, t.so_code, t.dn_id, t.dn_code, t.customer_id,
       t.customer_name,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE t.supplier_id END AS supplier_id,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.supplier_name END AS supplier_name,
       t.catalog_item_id, t.sku, t.item_name, t.serial_no, t.qty, t.swap_serial_no, t.status,
       t.workflow_status, t.credit_note_amount,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE t.vendor_ap_credit_amount END
           AS vendor_ap_credit_amount,
       t.note, t.hold_released,
       CASE WHEN (SELECT public.app_role()) = 'sales' AND lower(btrim(t.closure_outcome)) = 'vendor_ap_credit'
            THEN '' ELSE t.closure_outcome END AS closure_outcome,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN NULL::bigint ELSE t.vendor_supplier_id END
           AS vendor_supplier_id,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.vendor_sent_date END AS vendor_sent_date,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN '' ELSE t.vendor_tracking_note END
           AS vendor_tracking_note,
       t.created_by, t.created_at, t.updated_at, t.pull_mark
  FROM public.rma_tickets t;

ALTER VIEW public.catalog_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.quote_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.sourcing_requests_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.sales_order_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.delivery_note_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.rma_tickets_safe OWNER TO zarem_masked_reader;

-- The line touch asks, after the row is written, whether a line changed only
-- in links a deletion cleared; the mark moved by then and is no change of
-- the line's own.
CREATE OR REPLACE FUNCTION public.app_links_cleared_by_deletion(p_table regclass, p_old jsonb, p_new jsonb)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    stamps constant text[] := ARRAY['updated_at', 'created_at', 'pull_mark'];
    changed record;
    target record;
    seen integer := 0;
    gone boolean;
BEGIN
    FOR changed IN
        SELECT n.key, p_old -> n.key AS before, n.value AS after
          FROM pg_catalog.jsonb_each(p_new - stamps) AS n
         WHERE (p_old -> n.key) IS DISTINCT FROM n.value
    LOOP
        IF pg_catalog.jsonb_typeof(changed.after) IS DISTINCT FROM 'null'
           OR changed.before IS NULL OR pg_catalog.jsonb_typeof(changed.before) = 'null' THEN
            RETURN false;
        END IF;
        SELECT c.confrelid::regclass AS referenced, ra.attname::text AS referenced_column,
               pg_catalog.format_type(ra.atttypid, ra.atttypmod) AS referenced_type
          INTO target
          FROM pg_catalog.pg_constraint c
          JOIN pg_catalog.pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1]
          JOIN pg_catalog.pg_attribute ra ON ra.attrelid = c.confrelid AND ra.attnum = c.confkey[1]
         WHERE c.conrelid = p_table AND c.contype = 'f' AND c.confdeltype = 'n'
           AND pg_catalog.array_length(c.conkey, 1) = 1 AND a.attname = changed.key
         LIMIT 1;
        IF NOT FOUND THEN
            SELECT v.referenced, v.referenced_column, v.referenced_type INTO target
              FROM public.app_unconstrained_links() v
             WHERE v.holder = p_table AND v.holder_column = changed.key;
        END IF;
        IF NOT FOUND THEN
            RETURN false;
        END IF;
        EXECUTE pg_catalog.format('SELECT NOT EXISTS (SELECT 1 FROM %s WHERE %I = $1::%s)',
                                  target.referenced, target.referenced_column, target.referenced_type)
            INTO gone
            USING changed.before #>> '{}';
        IF NOT gone THEN
            RETURN false;
        END IF;
        seen := seen + 1;
    END LOOP;
    RETURN seen > 0;
END
$$;
REVOKE ALL ON FUNCTION public.app_links_cleared_by_deletion(regclass, jsonb, jsonb) FROM PUBLIC, anon, authenticated;
