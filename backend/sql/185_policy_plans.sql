-- Row security asked for the caller's role once per row. `app_role()` runs
-- with its owner's rights and a fixed search path, so PostgreSQL can neither
-- inline it nor fold it: a policy like `app_role() IN (…)` called it (with
-- its profile lookup and the parsing of the request's claims) for every row
-- a statement scanned. A page of 500 customers out of 10,000 took a quarter
-- of a second, because paging sorts the whole table first, and a first
-- synchronisation of a large company spent almost all its time there.
--
-- Written as `(SELECT app_role())` the call is a sub-plan the executor runs
-- once per statement and reuses: what the policies allow is unchanged. The
-- function below rewrites every policy of the project that way, whichever
-- file made it, and each later file that makes policies ends with the same `DO` block,
-- so no policy keeps the per-row call (a schema test checks the catalog).
--
-- Only calls without arguments are lifted: they give one answer for the
-- whole statement. Row-dependent helpers such as `app_sales_sees_quote(…)`
-- stay per row, as they must.

CREATE OR REPLACE FUNCTION public.app_hoist_policy_calls() RETURNS integer
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- With this search path the catalog prints our functions qualified, and
    -- a call already lifted prints as "( SELECT public.app_role() AS …)".
    call_pattern constant text :=
        '(?<!SELECT )(public\.app_role\(\)|public\.app_is_active\(\)|public\.app_user_name\(\)|public\.app_may_listen\(\)|auth\.uid\(\)|auth\.role\(\))';
    p record;
    lifted_qual text;
    lifted_check text;
    altered integer := 0;
BEGIN
    FOR p IN
        SELECT pol.polname, n.nspname, c.relname,
               pg_get_expr(pol.polqual, pol.polrelid) AS qual,
               pg_get_expr(pol.polwithcheck, pol.polrelid) AS with_check
        FROM pg_policy pol
        JOIN pg_class c ON c.oid = pol.polrelid
        JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname IN ('public', 'realtime', 'storage')
        ORDER BY n.nspname, c.relname, pol.polname
    LOOP
        lifted_qual := regexp_replace(p.qual, call_pattern, '(SELECT \1)', 'g');
        lifted_check := regexp_replace(p.with_check, call_pattern, '(SELECT \1)', 'g');
        IF lifted_qual IS DISTINCT FROM p.qual THEN
            EXECUTE format('ALTER POLICY %I ON %I.%I USING (%s)', p.polname, p.nspname, p.relname, lifted_qual);
        END IF;
        IF lifted_check IS DISTINCT FROM p.with_check THEN
            EXECUTE format('ALTER POLICY %I ON %I.%I WITH CHECK (%s)', p.polname, p.nspname, p.relname,
                           lifted_check);
        END IF;
        IF lifted_qual IS DISTINCT FROM p.qual OR lifted_check IS DISTINCT FROM p.with_check THEN
            altered := altered + 1;
        END IF;
    END LOOP;
    RETURN altered;
END;
$$;

-- A migration step, not a request: no caller of the REST gateway runs it.
REVOKE ALL ON FUNCTION public.app_hoist_policy_calls() FROM PUBLIC, anon, authenticated;

DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;
