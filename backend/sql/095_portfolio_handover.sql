-- The sales-portfolio hand-over: an Admin or a Manager moves a salesperson's
-- customers and, on request, their open quotations and open sales orders to
-- another account in one transaction. The program then makes the same
-- change to its local file (which also holds the free sourcing requests and
-- the delivery notes waiting for dispatch, tables the cloud does not keep).
-- Ids and names compare trimmed and ignoring case, as on the client.

CREATE OR REPLACE FUNCTION public.reassign_sales_portfolio_rpc(
    p_from_user_id text,
    p_to_user_id text,
    p_to_user_name text DEFAULT '',
    p_include_open_docs boolean DEFAULT true)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = ''
AS $$
DECLARE
    v_from text := lower(btrim(coalesce(p_from_user_id, '')));
    v_to_text text := btrim(coalesce(p_to_user_id, ''));
    v_to uuid;
    v_to_name text := btrim(coalesce(p_to_user_name, ''));
    v_to_profile public.user_profiles%ROWTYPE;
    v_old_name text;
    v_customers bigint := 0;
    v_quotes bigint := 0;
    v_orders bigint := 0;
BEGIN
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager') THEN
        PERFORM public.app_refuse_role('Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales.');
    END IF;
    IF v_from = '' OR v_to_text = '' THEN
        RAISE EXCEPTION 'Vui lòng chọn đầy đủ nhân viên bàn giao và nhân viên tiếp nhận.';
    END IF;
    IF v_from = lower(v_to_text) THEN
        RAISE EXCEPTION 'Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.';
    END IF;
    BEGIN
        v_to := v_to_text::uuid;
    EXCEPTION WHEN invalid_text_representation THEN
        RAISE EXCEPTION 'Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud.';
    END;
    SELECT * INTO v_to_profile FROM public.user_profiles p WHERE p.id = v_to;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud.';
    END IF;
    IF NOT v_to_profile.active THEN
        RAISE EXCEPTION 'Không thể bàn giao cho nhân viên đã bị khóa tài khoản (không còn hoạt động).';
    END IF;
    IF v_to_name = '' THEN
        v_to_name := coalesce(nullif(btrim(v_to_profile.full_name), ''), v_to_profile.email);
    END IF;

    -- The name the old owner's rows carry, for the quotations' sender.
    v_old_name := coalesce(
        (SELECT nullif(btrim(p.full_name), '') FROM public.user_profiles p WHERE lower(p.id::text) = v_from),
        (SELECT btrim(c.owner_sales_name) FROM public.customers c
          WHERE lower(btrim(c.owner_sales_id)) = v_from AND btrim(c.owner_sales_name) <> ''
          ORDER BY c.id LIMIT 1),
        (SELECT btrim(q.created_by_name) FROM public.quotes q
          WHERE lower(q.created_by::text) = v_from AND btrim(q.created_by_name) <> ''
          ORDER BY q.id LIMIT 1),
        (SELECT btrim(so.created_by_name) FROM public.sales_orders so
          WHERE lower(so.created_by::text) = v_from AND btrim(so.created_by_name) <> ''
          ORDER BY so.id LIMIT 1),
        '');

    UPDATE public.customers c
       SET owner_sales_id = v_to_text, owner_sales_name = v_to_name
     WHERE lower(btrim(c.owner_sales_id)) = v_from;
    GET DIAGNOSTICS v_customers = ROW_COUNT;

    IF coalesce(p_include_open_docs, true) THEN
        -- Creators are otherwise kept by a trigger; this transaction may
        -- change them.
        PERFORM pg_catalog.set_config('app.portfolio_handover', 'on', true);
        UPDATE public.quotes q
           SET created_by = v_to,
               created_by_name = v_to_name,
               sender_name = CASE WHEN (v_old_name <> '' AND lower(btrim(q.sender_name)) = lower(v_old_name))
                                    OR (btrim(q.created_by_name) <> ''
                                        AND lower(btrim(q.sender_name)) = lower(btrim(q.created_by_name)))
                                  THEN v_to_name ELSE q.sender_name END,
               sender_email = CASE WHEN (v_old_name <> '' AND lower(btrim(q.sender_name)) = lower(v_old_name))
                                     OR (btrim(q.created_by_name) <> ''
                                         AND lower(btrim(q.sender_name)) = lower(btrim(q.created_by_name)))
                                   THEN '' ELSE q.sender_email END,
               sender_phone = CASE WHEN (v_old_name <> '' AND lower(btrim(q.sender_name)) = lower(v_old_name))
                                     OR (btrim(q.created_by_name) <> ''
                                         AND lower(btrim(q.sender_name)) = lower(btrim(q.created_by_name)))
                                   THEN '' ELSE q.sender_phone END
         WHERE lower(q.created_by::text) = v_from
           AND lower(btrim(q.status)) NOT IN ('approved', 'rejected', 'superseded', 'expired');
        GET DIAGNOSTICS v_quotes = ROW_COUNT;
        UPDATE public.sales_orders so
           SET created_by = v_to, created_by_name = v_to_name
         WHERE lower(so.created_by::text) = v_from
           AND lower(btrim(so.status)) NOT IN ('delivered', 'completed', 'cancelled');
        GET DIAGNOSTICS v_orders = ROW_COUNT;
        PERFORM pg_catalog.set_config('app.portfolio_handover', '', true);
    END IF;

    RETURN json_build_object('customers', v_customers, 'quotations', v_quotes, 'sales_orders', v_orders);
END
$$;

-- Later than the grants file, so the grant is made here.
REVOKE ALL ON FUNCTION public.reassign_sales_portfolio_rpc(text, text, text, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.reassign_sales_portfolio_rpc(text, text, text, boolean) TO authenticated;
