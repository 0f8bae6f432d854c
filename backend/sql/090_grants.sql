-- What the request roles may touch. Hosted projects grant every new table and
-- function to both roles by default; all of that is taken back here and only
-- what the row policies serve is given to signed-in callers. Anonymous
-- callers get nothing.

REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, anon, authenticated;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, anon, authenticated;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC, anon, authenticated;

GRANT SELECT ON ALL TABLES IN SCHEMA public TO authenticated;
GRANT UPDATE ON public.user_profiles TO authenticated;
GRANT INSERT, UPDATE, DELETE ON public.quotes TO authenticated;
GRANT USAGE ON SEQUENCE public.quotes_id_seq TO authenticated;

-- Helpers that defaults, policies and triggers call as the caller.
GRANT EXECUTE ON FUNCTION
    public.app_now(),
    public.app_utc_text(timestamptz),
    public.app_role(),
    public.app_is_active(),
    public.app_user_name(),
    public.app_may_listen(),
    public.app_sales_sees_quote(uuid),
    public.app_sales_sees_order(uuid, bigint),
    public.app_sales_sees_order_id(bigint),
    public.app_sales_sees_payment(bigint),
    public.app_refuse_column(text, text)
TO authenticated;

-- The procedures the program calls.
GRANT EXECUTE ON FUNCTION
    public.record_payment_record(text, text, bigint, bigint, text, text, text, text, text),
    public.release_sales_order_reservation(bigint, boolean, text, text),
    public.set_sales_order_credit_override(bigint, text),
    public.submit_or_approve_quote(bigint, text, text),
    public.get_server_utc_now()
TO authenticated;

-- Tables and sequences that later files create are not given to the request
-- roles by default either, and functions not beyond PostgreSQL's own default
-- (PUBLIC may execute; a file that adds a function revokes that itself).
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON TABLES FROM anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON SEQUENCES FROM anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE EXECUTE ON FUNCTIONS FROM anon, authenticated;
