-- The reason typed for a release of an order's reservation ("Nhả giữ chỗ")
-- or for its cancel never reached the order on the cloud: the procedure
-- took it only into the stock movements, while the program writes it on the
-- order's note ("[Giải phóng giữ chỗ] …", "[Hủy đơn] …"). The procedure's
-- own write of the order then stood as the newer row, and the next pull
-- took the reason off the installation that typed it. The procedure now
-- writes the reason on the note the way the program does; everything else
-- is as 386 made it.

CREATE OR REPLACE FUNCTION public.release_sales_order_reservation(
    p_so_id bigint,
    p_cancel_so boolean DEFAULT false,
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_event pg_catalog.text := nullif(pg_catalog.btrim(coalesce(p_event_id, '')), '');
    v_so public.sales_orders%ROWTYPE;
    v_lines integer := 0;
    v_qty double precision := 0;
    v_actor pg_catalog.text;
    v_reason pg_catalog.text;
    v_marker constant pg_catalog.text :=
        CASE WHEN coalesce(p_cancel_so, false) THEN '[Hủy đơn]' ELSE '[Giải phóng giữ chỗ]' END;
BEGIN
    PERFORM public.app_require_active();
    IF coalesce(public.app_role(), '') NOT IN ('admin', 'manager', 'purchasing') THEN
        PERFORM public.app_refuse_role(
            'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền giải phóng giữ chỗ tồn kho.');
    END IF;
    IF p_so_id IS NULL OR p_so_id <= 0 THEN
        RAISE EXCEPTION 'Mã đơn hàng (so_id) không hợp lệ.';
    END IF;
    SELECT * INTO v_so FROM public.sales_orders so WHERE so.id = p_so_id FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Không tìm thấy đơn hàng bán id=% trên Cloud.', p_so_id;
    END IF;

    IF v_event IS NOT NULL AND EXISTS (
            SELECT 1 FROM public.inventory_movements m
             WHERE m.event_id = v_event AND m.movement_type = 'quote_release') THEN
        RETURN pg_catalog.json_build_object('so_id', v_so.id, 'status', v_so.status,
                                            'released_lines', 0, 'released_qty', 0, 'idempotent', true);
    END IF;

    SELECT p.email INTO v_actor FROM public.user_profiles p WHERE p.id = auth.uid();
    SELECT pg_catalog.count(*), coalesce(pg_catalog.sum(x.reserved_qty), 0) INTO v_lines, v_qty
      FROM (SELECT i.reserved_qty FROM public.sales_order_items i
             WHERE i.so_id = p_so_id AND i.reserved_qty > 0 ORDER BY i.id FOR UPDATE) x;
    -- The first line's movement carries the event id, the n-th one "event:n".
    INSERT INTO public.inventory_movements (
        catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after,
        reference_code, note, actor_email, event_id, created_by)
    SELECT l.catalog_item_id, l.sku, l.item_name, 'quote_release', l.reserved_qty,
           coalesce((SELECT c.stock_qty FROM public.catalog_items c WHERE c.id = l.catalog_item_id), 0),
           v_so.so_code, pg_catalog.btrim(coalesce(p_note, '')), coalesce(v_actor, ''),
           CASE WHEN v_event IS NULL OR l.n = 1 THEN v_event ELSE v_event || ':' || l.n::pg_catalog.text END,
           auth.uid()
      FROM (SELECT i.*, pg_catalog.row_number() OVER (ORDER BY i.id) AS n
              FROM public.sales_order_items i
             WHERE i.so_id = p_so_id AND i.reserved_qty > 0) l
     ORDER BY l.n;
    UPDATE public.sales_order_items i SET reserved_qty = 0 WHERE i.so_id = p_so_id AND i.reserved_qty > 0;

    -- The reason goes on the order's note as the program writes it there:
    -- its own line under the note kept, behind the action's marker.
    v_reason := pg_catalog.btrim(coalesce(p_note, ''));
    UPDATE public.sales_orders so
       SET reservation_expires_at = '',
           status = CASE WHEN coalesce(p_cancel_so, false) THEN 'cancelled' ELSE so.status END,
           note = CASE
               WHEN v_reason = '' THEN so.note
               WHEN pg_catalog.btrim(coalesce(so.note, '')) = '' THEN v_marker || ' ' || v_reason
               ELSE pg_catalog.btrim(so.note) || E'\n' || v_marker || ' ' || v_reason
           END
     WHERE so.id = p_so_id
    RETURNING so.status INTO v_so.status;
    RETURN pg_catalog.json_build_object('so_id', v_so.id, 'status', v_so.status,
                                        'released_lines', v_lines, 'released_qty', v_qty, 'idempotent', false);
END
$$;
