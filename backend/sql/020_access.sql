-- Who is calling. Each function reads the profile afresh on every call, so a
-- role change or a lock applies to the very next statement. They run as the
-- owner (the profile policies call them, and would otherwise call themselves)
-- and read only the caller's own row.

CREATE OR REPLACE FUNCTION public.app_role() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT p.role FROM public.user_profiles p WHERE p.id = auth.uid() AND p.active
$$;

CREATE OR REPLACE FUNCTION public.app_is_active() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT public.app_role() IS NOT NULL
$$;

-- The name written into "confirmed by" and "approved by" columns: the full
-- name, or the e-mail when the profile has none.
CREATE OR REPLACE FUNCTION public.app_user_name() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT coalesce(
        (SELECT coalesce(nullif(btrim(p.full_name), ''), p.email)
           FROM public.user_profiles p WHERE p.id = auth.uid()),
        '')
$$;

-- Whether the caller may receive the change signals of the sync channel.
CREATE OR REPLACE FUNCTION public.app_may_listen() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT public.app_is_active()
$$;

-- Rows a Sales user may see: quotations it created or nobody did, and sales
-- orders it created, nobody did, or that were made from such a quotation.
CREATE OR REPLACE FUNCTION public.app_sales_sees_quote(p_created_by uuid) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = ''
AS $$
    SELECT p_created_by IS NULL OR p_created_by = auth.uid()
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_order(p_created_by uuid, p_quote_id bigint)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT p_created_by IS NULL
        OR p_created_by = auth.uid()
        OR (p_quote_id IS NOT NULL AND EXISTS (
                SELECT 1 FROM public.quotes q
                 WHERE q.id = p_quote_id
                   AND (q.created_by IS NULL OR q.created_by = auth.uid())))
$$;

CREATE OR REPLACE FUNCTION public.app_sales_sees_order_id(p_so_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT EXISTS (
        SELECT 1 FROM public.sales_orders so
         WHERE so.id = p_so_id AND public.app_sales_sees_order(so.created_by, so.quote_id))
$$;

-- A payment a Sales user may see: a customer-side payment ("ar", "ar_refund")
-- booked on one of its orders, directly or through an allocation.
CREATE OR REPLACE FUNCTION public.app_sales_sees_payment(p_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = ''
AS $$
    SELECT EXISTS (
        SELECT 1 FROM public.payment_records pr
         WHERE pr.id = p_id
           AND lower(coalesce(nullif(btrim(pr.ledger_direction), ''), pr.direction)) IN ('ar', 'ar_refund')
           AND ((lower(coalesce(nullif(btrim(pr.ledger_ref_type), ''), pr.ref_type)) = 'so'
                 AND public.app_sales_sees_order_id(pr.ref_id))
                OR EXISTS (SELECT 1 FROM public.payment_allocations pa
                            WHERE pa.payment_id = pr.id AND lower(pa.ref_type) = 'so'
                              AND public.app_sales_sees_order_id(pa.ref_id))))
$$;
