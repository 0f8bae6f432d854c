-- The project's clock. Every stamp the server writes comes from here, so a
-- test can move the whole project in time without touching the machine.
-- `app.clock_offset_ms` and `app.clock_frozen_at` are set per transaction by
-- the test double only; the hosted REST layer offers no way to set them, so
-- in a real project this is plain now().

CREATE OR REPLACE FUNCTION public.app_now() RETURNS timestamptz
LANGUAGE sql STABLE
SET search_path = ''
AS $$
    SELECT coalesce(
        nullif(current_setting('app.clock_frozen_at', true), '')::timestamptz,
        pg_catalog.now()
            + coalesce(nullif(current_setting('app.clock_offset_ms', true), '')::bigint, 0)
              * interval '1 millisecond'
    )
$$;

REVOKE ALL ON FUNCTION public.app_now() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.app_now() TO authenticated;

-- A stamp as the clients read it: UTC, ISO 8601 with microseconds and "Z",
-- whatever time zone the session runs in.
CREATE OR REPLACE FUNCTION public.app_utc_text(p_at timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = ''
AS $$
    SELECT to_char(p_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;
