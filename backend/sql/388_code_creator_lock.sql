-- Sales A posting version 1 of a code and Sales B version 2 of it at the
-- same moment both passed the creator check in 16 of 20 rounds: neither saw
-- the other's uncommitted version, so B converted and marked its version 2
-- beside A's draft version 1. Every write of a code (a new one, or a row
-- moved onto a code or version) now takes the code's lock before the check,
-- held to its commit, and the check reads the versions after it, so the
-- second of two such writes sees the first and one of them fails. Under
-- READ COMMITTED, as every request runs. The mark of a converted quotation
-- likewise locks the code's versions before it supersedes any (below).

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

-- Two versions of one code marked at once each locked its own version and
-- then the other one to supersede it, in opposite orders: a deadlock now
-- and then. The versions of the code are locked by id first; the later mark
-- then finds its version superseded, as if it had come second. The body is
-- 352's, behind a thin front as 346 put its fronts.
ALTER FUNCTION public.mark_quote_converted(bigint) RENAME TO app_mark_quote_converted_found;
REVOKE ALL ON FUNCTION public.app_mark_quote_converted_found(bigint) FROM PUBLIC, anon, authenticated;
CREATE FUNCTION public.mark_quote_converted(p_quote_id bigint) RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
BEGIN
    -- Only a caller the body will serve, on a quotation it may mark, locks
    -- anything; the body judges and answers as before.
    IF v_role IN ('admin', 'manager', 'sales') AND public.app_is_active() THEN
        PERFORM 1 FROM public.quotes q
         WHERE q.quote_code = (SELECT o.quote_code FROM public.quotes o
                                WHERE o.id = p_quote_id AND (v_role <> 'sales' OR o.created_by = auth.uid()))
         ORDER BY q.id FOR UPDATE;
    END IF;
    RETURN public.app_mark_quote_converted_found(p_quote_id);
END
$$;
REVOKE ALL ON FUNCTION public.mark_quote_converted(bigint) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.mark_quote_converted(bigint) TO authenticated;
