-- Reading ticket lines asked, for every page, whether each line's ticket is
-- one the caller may see by hashing every ticket the caller may see: a page
-- of 500 lines cost a scan of the whole ticket table, so reading them all
-- grew with the square of their number. Every role but Sales sees every
-- ticket (as rma_tickets_safe says), so for them the answer needs no ticket
-- at all; Sales keeps the ticket test.
ALTER POLICY rma_ticket_items_read ON public.rma_ticket_items
    USING ((SELECT public.app_role()) IN ('admin', 'manager', 'purchasing', 'accountant')
           OR EXISTS (SELECT 1 FROM public.rma_tickets_safe t WHERE t.id = rma_id));
