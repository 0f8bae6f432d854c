-- Sales A posting version 1 of a code and Sales B version 2 of it at the
-- same moment both passed the creator check in 16 of 20 rounds: neither saw
-- the other's uncommitted version, so B converted and marked its version 2
-- beside A's draft version 1. Every write of a code (a new one, or a row
-- moved onto a code or version) now takes the code's lock before the check,
-- held to its commit, and the check reads the versions after it, so the
-- second of two such writes sees the first and one of them fails. Under
-- READ COMMITTED, as every request runs.

CREATE OR REPLACE FUNCTION public.app_keep_code_to_its_creator() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_creator pg_catalog.uuid;
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.quote_code IS NOT DISTINCT FROM OLD.quote_code
       AND NEW.version IS NOT DISTINCT FROM OLD.version THEN
        RETURN NEW;
    END IF;
    -- Every write of a code waits for any other write of that code to
    -- commit, so the versions judged below are every version made.
    PERFORM pg_catalog.pg_advisory_xact_lock(
        pg_catalog.hashtextextended('zarem.quote_code:' || coalesce(NEW.quote_code, ''), 0));
    -- Only a request of a Sales user is judged; the owner's writes and the
    -- other roles pass (their versions count as the code's all the same).
    -- Judged by the claims, since this function runs as its owner to see
    -- every version of the code.
    IF coalesce(public.app_role(), '') <> 'sales' THEN
        RETURN NEW;
    END IF;
    -- An upsert of a version that exists is an edit of that row, which the
    -- update policy judges.
    IF EXISTS (SELECT 1 FROM public.quotes q WHERE q.quote_code = NEW.quote_code AND q.version = NEW.version) THEN
        RETURN NEW;
    END IF;
    -- A code nobody is recorded as creating stays open to every Sales user,
    -- as its rows are.
    SELECT q.created_by INTO v_creator FROM public.quotes q
     WHERE q.quote_code = NEW.quote_code AND q.id IS DISTINCT FROM NEW.id
     ORDER BY q.version, q.id LIMIT 1;
    IF FOUND AND v_creator IS NOT NULL AND v_creator IS DISTINCT FROM auth.uid() THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = pg_catalog.format(
                'Mã báo giá %s thuộc người tạo khác; chỉ người tạo, Admin hoặc Quản lý mới thêm phiên bản mới cho mã này.',
                NEW.quote_code);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_code_to_its_creator() FROM PUBLIC, anon, authenticated;
