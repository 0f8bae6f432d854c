-- The server's stamps are the server's. The clock and the stamp trigger
-- read three settings that let the test double move or freeze time and load
-- fixtures with their own stamps: app.clock_frozen_at, app.clock_offset_ms
-- and app.keep_client_timestamps. Settings of that kind are open to anyone
-- who can run SQL, so a caller with the request role could set them in its
-- own transaction and choose created_at and updated_at: backdate a
-- quotation's updated_at and every other installation's pull, which asks
-- for rows changed after its cursor, misses the change.
--
-- They are now read only when the session itself was opened by a superuser
-- (session_user, which SET ROLE and definer functions leave alone and which
-- only a superuser's session can change). The double's server connects as
-- one; a hosted project's gateway, its SQL endpoints and every request role
-- do not, so there the clock is plain now() and every stamp is the server's.
-- A superuser session gains nothing it did not have: it can write any
-- stamp with the triggers switched off anyway.

CREATE OR REPLACE FUNCTION public.app_now() RETURNS timestamptz
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE
        WHEN NOT coalesce((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user), false)
            THEN pg_catalog.now()
        ELSE coalesce(
            nullif(pg_catalog.current_setting('app.clock_frozen_at', true), '')::pg_catalog.timestamptz,
            pg_catalog.now()
                + coalesce(nullif(pg_catalog.current_setting('app.clock_offset_ms', true), '')::bigint, 0)
                  * interval '1 millisecond')
    END
$$;

CREATE OR REPLACE FUNCTION public.app_stamp_row() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF coalesce(pg_catalog.current_setting('app.keep_client_timestamps', true), '') IN ('on', 'true', '1')
       AND coalesce((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user), false) THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        NEW.created_at := public.app_now();
    ELSE
        NEW.created_at := OLD.created_at;
    END IF;
    NEW.updated_at := public.app_now();
    RETURN NEW;
END
$$;
