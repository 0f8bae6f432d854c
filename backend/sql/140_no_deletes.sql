-- No request deletes a row. Quotations leave the server only through the
-- sync's tombstones (a procedure that checks who may remove what); every
-- other table changes only through the procedures already. Whatever a
-- later file grants, the quotations' delete policy admits nobody.

REVOKE DELETE ON ALL TABLES IN SCHEMA public FROM PUBLIC, anon, authenticated;
ALTER POLICY quotes_delete ON public.quotes USING (false);
