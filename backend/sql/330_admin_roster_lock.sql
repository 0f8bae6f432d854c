-- The last active Admin could still be taken out by requests: two active
-- Admins locking (or demoting) each other at the same moment both passed,
-- because the update policy and the profile guard each judged the caller in
-- the snapshot its own statement began with, where the other one had not
-- committed yet. With no active Admin left the first-Admin claim opens, and
-- whoever signs up next becomes Admin.
--
-- Every write that takes an active Admin out (a lock, a demotion, a
-- deletion) now waits for the one lock the claim also takes, and only after
-- it, in a fresh snapshot, checks that the caller is still an active Admin
-- and that another active Admin remains. The lock is an advisory lock on a
-- key of this project's own, taken for every statement that updates or
-- deletes profiles before the statement locks any row, so two such
-- statements queue instead of deadlocking on each other's rows; profile
-- writes are few, so queueing them costs nothing a user notices.
--
-- The project's owner (the SQL console, the Auth dashboard's deletion of an
-- account) takes the same lock but is not refused: removing the account
-- that claimed first is how an owner who came second takes the project back.
--
-- The lock's key, 7236051289044381330, is this roster's alone; it is written
-- out where it is taken, since a function returning it would be one more
-- thing a request role may call.

CREATE OR REPLACE FUNCTION public.app_lock_admin_roster() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM pg_catalog.pg_advisory_xact_lock(7236051289044381330);
    RETURN NULL;
END
$$;

-- Runs as the caller, so that current_user still names the request role;
-- each statement below reads with a snapshot taken after the lock.
CREATE OR REPLACE FUNCTION public.app_keep_an_active_admin() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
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
    IF TG_OP = 'UPDATE' AND OLD.id = auth.uid() THEN
        RETURN NEW;
    END IF;
    -- The statement trigger holds the lock already; taking it again here is
    -- free and keeps the rule whole should that trigger ever be missing.
    PERFORM pg_catalog.pg_advisory_xact_lock(7236051289044381330);
    IF public.app_role() IS DISTINCT FROM 'admin' THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Tài khoản của bạn không còn là Quản trị viên (Admin) đang hoạt động, nên không thể khóa hoặc đổi vai trò tài khoản Admin khác.';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public.user_profiles p
                    WHERE p.role = 'admin' AND p.active AND p.id <> OLD.id) THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Dự án Cloud phải còn ít nhất một Quản trị viên (Admin) đang hoạt động; không thể khóa hoặc đổi vai trò Admin cuối cùng.';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER zarem_05_lock_admin_roster BEFORE UPDATE OR DELETE ON public.user_profiles
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_lock_admin_roster();
-- Before the column guard (zarem_30): a caller that lost its Admin role
-- while it waited hears that, not that a column is closed to it.
CREATE TRIGGER zarem_25_keep_an_active_admin BEFORE UPDATE OR DELETE ON public.user_profiles
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_an_active_admin();

-- The claim takes the same lock, after its table lock: a statement holding
-- the advisory lock also holds its row-exclusive table lock, so the claim's
-- table lock waits for it to end and the claim never holds the advisory lock
-- while waiting for the table.
CREATE OR REPLACE FUNCTION public.claim_first_admin() RETURNS pg_catalog.json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_uid pg_catalog.uuid := auth.uid();
    v_row public.user_profiles%ROWTYPE;
BEGIN
    IF v_uid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Vui lòng đăng nhập tài khoản Cloud trước khi nhận quyền Quản trị viên.';
    END IF;
    IF pg_catalog.current_setting('transaction_isolation') <> 'read committed' THEN
        RAISE EXCEPTION USING ERRCODE = '25001',
            MESSAGE = 'Chỉ nhận quyền Quản trị viên đầu tiên trong giao dịch READ COMMITTED.';
    END IF;
    LOCK TABLE public.user_profiles IN SHARE ROW EXCLUSIVE MODE;
    PERFORM pg_catalog.pg_advisory_xact_lock(7236051289044381330);
    IF EXISTS (SELECT 1 FROM public.user_profiles p WHERE p.role = 'admin' AND p.active) THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Dự án Cloud đã có Quản trị viên (Admin) đang hoạt động. Vui lòng liên hệ Admin để được mở khóa tài khoản.';
    END IF;
    UPDATE public.user_profiles p
       SET role = 'admin', active = true
     WHERE p.id = v_uid
    RETURNING * INTO v_row;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = 'Không tìm thấy hồ sơ phân quyền nhân sự cho tài khoản này. Vui lòng liên hệ Quản trị viên.';
    END IF;
    RETURN pg_catalog.json_build_object('id', v_row.id, 'role', v_row.role, 'active', v_row.active);
END
$$;
REVOKE ALL ON FUNCTION public.claim_first_admin() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.claim_first_admin() TO authenticated;
REVOKE ALL ON FUNCTION public.app_lock_admin_roster(), public.app_keep_an_active_admin() FROM PUBLIC, anon, authenticated;
