-- The first Admin of a new project. Every sign-up is a locked Sales
-- account and only an active Admin opens accounts, so a project without one
-- could only be started from the SQL console. An account may make itself
-- the Admin while no active Admin exists, and at no other time:
--
-- * It changes only the caller's own profile (auth.uid()); no argument
--   names another account.
-- * Two callers at once: the table lock makes the second wait for the first
--   to commit, and the second's check then sees the first one's Admin. The
--   check needs a fresh snapshot after the lock, which READ COMMITTED gives
--   every statement; under any other isolation the call is refused.
-- * Once an active Admin exists the call is refused. The last active Admin
--   can never be locked by a request (an Admin cannot lock itself, nobody
--   else may lock an Admin), so the door does not open again on its own.

CREATE OR REPLACE FUNCTION public.first_admin_claim_open() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT auth.uid() IS NOT NULL
       AND EXISTS (SELECT 1 FROM public.user_profiles p WHERE p.id = auth.uid())
       AND NOT EXISTS (SELECT 1 FROM public.user_profiles p WHERE p.role = 'admin' AND p.active)
$$;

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

REVOKE ALL ON FUNCTION public.first_admin_claim_open(), public.claim_first_admin() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.first_admin_claim_open(), public.claim_first_admin() TO authenticated;
