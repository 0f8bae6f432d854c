-- The roster's check read the caller's transaction snapshot. Under READ
-- COMMITTED each statement after the roster lock reads afresh, but a
-- request in REPEATABLE READ or SERIALIZABLE keeps the snapshot its first
-- statement took: two Admins locking each other there both still saw
-- themselves and the other active, both passed, and the first-Admin claim
-- opened.
--
-- The check now locks the rows it relies on: the caller's own profile and
-- every other active Admin's, in id order. Under READ COMMITTED the lock
-- reads the newest version of each row and judges that; under the stricter
-- levels locking a row another transaction changed since the snapshot
-- fails with a serialization error (40001), so the request is retried and
-- then sees the change, instead of passing on what it no longer is.
CREATE OR REPLACE FUNCTION public.app_keep_an_active_admin() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_uid pg_catalog.uuid := auth.uid();
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF NOT (OLD.role = 'admin' AND OLD.active) THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.role = 'admin' AND NEW.active THEN
        RETURN NEW;
    END IF;
    -- Nobody locks or demotes itself; the column guard refuses that by name.
    IF TG_OP = 'UPDATE' AND OLD.id = v_uid THEN
        RETURN NEW;
    END IF;
    PERFORM pg_catalog.pg_advisory_xact_lock(7236051289044381330);
    PERFORM 1 FROM public.user_profiles p WHERE p.id = v_uid AND p.role = 'admin' AND p.active FOR SHARE;
    IF NOT FOUND OR public.app_role() IS DISTINCT FROM 'admin' THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Tài khoản của bạn không còn là Quản trị viên (Admin) đang hoạt động, nên không thể khóa hoặc đổi vai trò tài khoản Admin khác.';
    END IF;
    PERFORM 1 FROM public.user_profiles p
      WHERE p.role = 'admin' AND p.active AND p.id <> OLD.id
      ORDER BY p.id FOR SHARE;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Dự án Cloud phải còn ít nhất một Quản trị viên (Admin) đang hoạt động; không thể khóa hoặc đổi vai trò Admin cuối cùng.';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_an_active_admin() FROM PUBLIC, anon, authenticated;
