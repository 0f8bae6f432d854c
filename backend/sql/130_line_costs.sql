-- Costs stay out of Sales' reach. Row security chooses rows, not columns,
-- and every signed-in caller is the one request role, so a column of a
-- table cannot read 0 for Sales and the cost for everyone else. The line
-- tables, which carry the costs (quote_items.cost_price,
-- sales_order_items.estimated_cost_price), therefore serve Sales no row at
-- all: Sales is to read lines only through the _safe views that the sync's
-- pull adds, where a cost reads 0. Those views therefore run as their
-- owner (not security_invoker, which would find no Sales row here), pick
-- Sales' rows with the app_sales_sees_* rules themselves and mask the cost
-- for Sales. The other roles read the tables as before.
--
-- This also settles the rows a write answers: an INSERT or UPDATE with
-- RETURNING (PostgREST's return=representation) must pass the read policy,
-- so a Sales line write is refused as soon as it asks for its rows back.
-- Sales writes lines through procedures (the quotation's lines through
-- replace_quote_items) or asks for return=minimal; neither answers a line.

ALTER POLICY quote_items_read ON public.quote_items
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           AND EXISTS (SELECT 1 FROM public.quotes q WHERE q.id = quote_id));
ALTER POLICY sales_order_items_read ON public.sales_order_items
    USING (public.app_role() IN ('admin', 'manager', 'purchasing', 'accountant')
           AND EXISTS (SELECT 1 FROM public.sales_orders so WHERE so.id = so_id));
