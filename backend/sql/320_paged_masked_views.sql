-- The masked views, read page after page by key.
--
-- Every reader pages through the _safe views as "id greater than the last
-- one, in id order, so many rows". As security barriers those views were
-- planned apart from that request: the key filter went in, but the order and
-- the limit stayed outside, so each page read, masked and sorted the whole
-- rest of the table, and a first pull grew with the square of its rows.
--
-- The rows each role may read are now the table's own row security, given to
-- a role of their own that owns the views and nothing else. A policy is
-- applied before any condition of the reader's request, as the barrier was,
-- while the view itself is planned together with the request: the page comes
-- straight off the key's index. What each view shows, and to whom, is
-- unchanged; the role is read once per request instead of once per row.

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'zarem_masked_reader') THEN
        CREATE ROLE zarem_masked_reader NOLOGIN NOINHERIT NOBYPASSRLS;
    END IF;
END
$$;

-- A policy below that asks about a quotation or a delivery note reads it as
-- this role: it may read them whole, since it owns only the views and those
-- show nothing of them.
GRANT USAGE ON SCHEMA public TO zarem_masked_reader;
GRANT SELECT ON
    public.catalog_items,
    public.inventory_movements,
    public.quote_items,
    public.sourcing_requests,
    public.sales_order_items,
    public.delivery_note_items,
    public.rma_tickets,
    public.quotes,
    public.delivery_notes
TO zarem_masked_reader;

CREATE POLICY quotes_masked_lookup ON public.quotes FOR SELECT TO zarem_masked_reader USING (true);
CREATE POLICY delivery_notes_masked_lookup ON public.delivery_notes FOR SELECT TO zarem_masked_reader USING (true);

CREATE POLICY catalog_items_masked_read ON public.catalog_items FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL);

CREATE POLICY inventory_movements_masked_read ON public.inventory_movements FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL);

CREATE POLICY quote_items_masked_read ON public.quote_items FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL
           AND ((SELECT public.app_role()) <> 'sales' OR EXISTS (SELECT 1 FROM public.quotes q
                               WHERE q.id = quote_items.quote_id AND public.app_sales_sees_quote(q.created_by))));

CREATE POLICY sourcing_requests_masked_read ON public.sourcing_requests FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL
           AND ((SELECT public.app_role()) <> 'sales'
                OR requested_by_id = auth.uid()
                OR (requested_by_id IS NULL AND quote_id IS NULL)
                OR EXISTS (SELECT 1 FROM public.quotes q
                            WHERE q.id = sourcing_requests.quote_id AND public.app_sales_sees_quote(q.created_by))));

CREATE POLICY sales_order_items_masked_read ON public.sales_order_items FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL
           AND ((SELECT public.app_role()) <> 'sales' OR public.app_sales_sees_order_id(so_id)));

CREATE POLICY delivery_note_items_masked_read ON public.delivery_note_items FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL
           AND ((SELECT public.app_role()) <> 'sales' OR EXISTS (SELECT 1 FROM public.delivery_notes dn
                               WHERE dn.id = delivery_note_items.dn_id AND public.app_sales_sees_order_id(dn.so_id))));

CREATE POLICY rma_tickets_masked_read ON public.rma_tickets FOR SELECT TO zarem_masked_reader
    USING ((SELECT public.app_role()) IS NOT NULL
           AND ((SELECT public.app_role()) <> 'sales'
                OR (lower(btrim(ticket_type)) <> 'rtv'
                    AND CASE WHEN so_id IS NOT NULL THEN public.app_sales_sees_order_id(so_id)
                             ELSE public.app_sales_sees_quote(created_by) END)));

-- The same columns in the same order; a masked one reads the role once.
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
       c.created_by, c.created_at, c.updated_at
  FROM public.catalog_items c;

CREATE OR REPLACE VIEW public.inventory_movements_safe WITH (security_barrier = false) AS
SELECT m.id, m.catalog_item_id, m.sku, m.item_name, m.movement_type, m.qty_delta, m.stock_after,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE m.unit_cost END AS unit_cost,
       m.reference_code, m.note, m.actor_email, m.event_id,
       m.created_by, m.created_at, m.updated_at
  FROM public.inventory_movements m;

CREATE OR REPLACE VIEW public.quote_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.quote_id, i.sort_order, i.catalog_item_id, i.sku, i.item_name, i.unit, i.quantity,
       i.unit_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.cost_price END AS cost_price,
       i.floor_price, i.line_total, i.vat_percent, i.sourcing_status, i.price_valid_until,
       i.custom_fields, i.image_hash, i.note, i.created_at, i.updated_at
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
       s.requested_by, s.requested_by_id, s.responded_by, s.created_at, s.updated_at
  FROM public.sourcing_requests s;

CREATE OR REPLACE VIEW public.sales_order_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.so_id, i.quote_item_id, i.catalog_item_id, i.sku, i.item_name, i.unit,
       i.ordered_qty, i.reserved_qty, i.delivered_qty, i.invoiced_qty, i.unit_price, i.net_unit_price,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.estimated_cost_price END
           AS estimated_cost_price,
       i.vat_percent, i.line_total, i.created_at, i.updated_at, i.sort_order
  FROM public.sales_order_items i;

CREATE OR REPLACE VIEW public.delivery_note_items_safe WITH (security_barrier = false) AS
SELECT i.id, i.dn_id, i.so_item_id, i.catalog_item_id, i.sort_order, i.sku, i.item_name, i.unit,
       i.ordered_qty, i.delivered_qty, i.returned_qty,
       CASE WHEN (SELECT public.app_role()) = 'sales' THEN 0::bigint ELSE i.actual_unit_cost END AS actual_unit_cost,
       i.serial_numbers, i.created_at, i.updated_at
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
       t.created_by, t.created_at, t.updated_at
  FROM public.rma_tickets t;

ALTER VIEW public.catalog_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.inventory_movements_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.quote_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.sourcing_requests_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.sales_order_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.delivery_note_items_safe OWNER TO zarem_masked_reader;
ALTER VIEW public.rma_tickets_safe OWNER TO zarem_masked_reader;

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
