-- An item's reserved count, as 372 kept it, went wrong three ways:
--
-- * One line could hold anything: a Sales user's own line posted with a
--   reservation of 10^12 made the item's count 10^12, and every later line
--   on the item, anyone's, was refused by the bound of the count. A line now
--   holds from 0 to what it orders (a value beyond is taken as its order,
--   one below 0 as 0), and the item's count at most the bound of its column.
-- * Two writes at once miscounted or deadlocked: each summed the lines it
--   could see before the other had committed, and the later one stored a
--   figure short of the lines' sum; two writes over items X,Y and Y,X locked
--   them in opposite orders, in one statement or in one per line (as a
--   REST call posts them). The count is now taken once per transaction, as
--   it commits: each statement notes the items its lines name, and at
--   commit they are locked in id order, and only then are their lines
--   summed, in a statement of its own that sees every line committed by a
--   write that held the item before. No item is locked before the commit,
--   so no two writes wait on each other in opposite orders.
-- * A write of N lines on one item summed the item's lines N times (10,000
--   lines in one statement ran past 8 s). The statement's own rows (its
--   transition tables) name the items once; the release of an order's
--   lines is one statement instead of one per line.

-- The lines naming an item may not reserve beyond their order.
CREATE OR REPLACE FUNCTION public.app_reservation_within_order() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- NaN and the infinities are the finiteness checks' to refuse.
    IF NEW.reserved_qty > '-Infinity'::double precision AND NEW.reserved_qty < 'Infinity'::double precision
       AND NEW.ordered_qty > '-Infinity'::double precision AND NEW.ordered_qty < 'Infinity'::double precision THEN
        NEW.reserved_qty := least(greatest(NEW.reserved_qty, 0), greatest(NEW.ordered_qty, 0));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_reservation_within_order() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_02_reservation_within_order BEFORE INSERT OR UPDATE ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_reservation_within_order();

-- The items named by lines (an id, else a SKU matched as 372 matched it:
-- trimmed, either case, the lowest id), each locked in id order, then
-- counted again. The sum is a statement after the locks: in READ COMMITTED
-- it sees every line of a write that held one of the items before us.
CREATE OR REPLACE FUNCTION public.app_recount_catalog_reservations(p_item_ids bigint[], p_skus text[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_items pg_catalog.int8[];
BEGIN
    SELECT pg_catalog.array_agg(DISTINCT x.id) INTO v_items
      FROM (SELECT pg_catalog.unnest(p_item_ids) AS id
            UNION ALL
            SELECT (SELECT c.id FROM public.catalog_items c
                     WHERE pg_catalog.lower(pg_catalog.btrim(c.sku)) = k.key AND pg_catalog.btrim(c.sku) <> ''
                     ORDER BY c.id LIMIT 1)
              FROM (SELECT DISTINCT pg_catalog.lower(pg_catalog.btrim(s)) AS key
                      FROM pg_catalog.unnest(p_skus) s WHERE pg_catalog.btrim(coalesce(s, '')) <> '') k) x
     WHERE x.id IS NOT NULL;
    IF v_items IS NULL THEN
        RETURN;
    END IF;
    PERFORM 1 FROM public.catalog_items c WHERE c.id = ANY (v_items) ORDER BY c.id FOR NO KEY UPDATE;
    UPDATE public.catalog_items c
       SET reserved_qty = h.held
      FROM (SELECT i.id,
                   least(coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                                    WHERE l.catalog_item_id = i.id), 0)
                         + coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                                      WHERE l.catalog_item_id IS NULL AND i.key <> ''
                                        AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = i.key), 0),
                         1e12::double precision) AS held
              FROM (SELECT c2.id, coalesce(pg_catalog.lower(pg_catalog.btrim(c2.sku)), '') AS key
                      FROM public.catalog_items c2 WHERE c2.id = ANY (v_items)) i) h
     -- Unchanged, the row is left alone: no stamp, no pull mark.
     WHERE c.id = h.id AND c.reserved_qty IS DISTINCT FROM h.held;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_catalog_reservations(bigint[], text[]) FROM PUBLIC, anon, authenticated;

-- One item, as 372 offered it.
CREATE OR REPLACE FUNCTION public.app_recount_catalog_reservation(p_catalog_item_id bigint, p_sku text)
RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_recount_catalog_reservations(
        CASE WHEN p_catalog_item_id IS NULL THEN '{}'::pg_catalog.int8[] ELSE ARRAY[p_catalog_item_id] END,
        CASE WHEN p_catalog_item_id IS NULL THEN ARRAY[p_sku] ELSE '{}'::pg_catalog.text[] END)
$$;
REVOKE ALL ON FUNCTION public.app_recount_catalog_reservation(bigint, text) FROM PUBLIC, anon, authenticated;

-- Whether the session's table of notes for the commit exists; one of that
-- name that the owner of these functions did not make (a request may make
-- temporary tables of its own, in the same schema) is refused, so a caller
-- can neither plant nor empty the notes.
CREATE OR REPLACE FUNCTION public.app_commit_notes_exist(p_table text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_owner pg_catalog.oid;
BEGIN
    SELECT c.relowner INTO v_owner FROM pg_catalog.pg_class c
     WHERE c.oid = pg_catalog.to_regclass('pg_temp.' || pg_catalog.quote_ident(p_table));
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    IF v_owner <> (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = current_user) THEN
        RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = pg_catalog.format('Bảng tạm %s của phiên không do máy chủ tạo; không ghi tiếp được.', p_table);
    END IF;
    RETURN true;
END
$$;
REVOKE ALL ON FUNCTION public.app_commit_notes_exist(text) FROM PUBLIC, anon, authenticated;

-- The items a transaction's lines named, kept for its commit in a table of
-- the session's own that only the owner may touch (a request can neither
-- add to it nor empty it); emptied at every commit.
CREATE OR REPLACE FUNCTION public.app_note_reservation_items(p_item_ids bigint[], p_skus text[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_reservation_items') THEN
        CREATE TEMPORARY TABLE zarem_reservation_items (item_id pg_catalog.int8, sku pg_catalog.text)
            ON COMMIT DELETE ROWS;
    END IF;
    INSERT INTO pg_temp.zarem_reservation_items (item_id, sku)
    SELECT x, NULL FROM pg_catalog.unnest(p_item_ids) x WHERE x IS NOT NULL
    UNION
    SELECT NULL, x FROM pg_catalog.unnest(p_skus) x WHERE pg_catalog.btrim(coalesce(x, '')) <> '';
END
$$;
REVOKE ALL ON FUNCTION public.app_note_reservation_items(bigint[], text[]) FROM PUBLIC, anon, authenticated;

-- Once per statement, over the lines it wrote: an item by id, a line
-- without one by its SKU; an update notes the items before and after.
CREATE OR REPLACE FUNCTION public.app_recount_line_reservations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids pg_catalog.int8[];
    v_skus pg_catalog.text[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT pg_catalog.array_agg(DISTINCT n.catalog_item_id) FILTER (WHERE n.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT n.sku) FILTER (WHERE n.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM new_lines n WHERE n.reserved_qty <> 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT pg_catalog.array_agg(DISTINCT o.catalog_item_id) FILTER (WHERE o.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT o.sku) FILTER (WHERE o.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM old_lines o WHERE o.reserved_qty <> 0;
    ELSE
        SELECT pg_catalog.array_agg(DISTINCT x.item) FILTER (WHERE x.item IS NOT NULL),
               pg_catalog.array_agg(DISTINCT x.sku) FILTER (WHERE x.item IS NULL)
          INTO v_ids, v_skus
          FROM (SELECT side.item, side.sku
                  FROM new_lines n JOIN old_lines o ON o.id = n.id
                 CROSS JOIN LATERAL (VALUES (o.catalog_item_id, o.sku), (n.catalog_item_id, n.sku)) AS side (item, sku)
                 WHERE n.reserved_qty IS DISTINCT FROM o.reserved_qty
                    OR ((n.catalog_item_id IS DISTINCT FROM o.catalog_item_id OR n.sku IS DISTINCT FROM o.sku)
                        AND (n.reserved_qty <> 0 OR o.reserved_qty <> 0))) x;
    END IF;
    IF v_ids IS NOT NULL OR v_skus IS NOT NULL THEN
        PERFORM public.app_note_reservation_items(coalesce(v_ids, '{}'), coalesce(v_skus, '{}'));
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_line_reservations() FROM PUBLIC, anon, authenticated;

-- At commit: the first line's check takes every item noted, the others
-- find none left.
CREATE OR REPLACE FUNCTION public.app_recount_noted_reservations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids pg_catalog.int8[];
    v_skus pg_catalog.text[];
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_reservation_items') THEN
        RETURN NULL;
    END IF;
    WITH taken AS (DELETE FROM pg_temp.zarem_reservation_items RETURNING item_id, sku)
    SELECT pg_catalog.array_agg(DISTINCT t.item_id) FILTER (WHERE t.item_id IS NOT NULL),
           pg_catalog.array_agg(DISTINCT t.sku) FILTER (WHERE t.item_id IS NULL)
      INTO v_ids, v_skus
      FROM taken t;
    IF v_ids IS NOT NULL OR v_skus IS NOT NULL THEN
        PERFORM public.app_recount_catalog_reservations(coalesce(v_ids, '{}'), coalesce(v_skus, '{}'));
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_noted_reservations() FROM PUBLIC, anon, authenticated;

DROP TRIGGER IF EXISTS zarem_60_recount_reservation ON public.sales_order_items;
CREATE TRIGGER zarem_60_note_reservation_insert AFTER INSERT ON public.sales_order_items
    REFERENCING NEW TABLE AS new_lines
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_recount_line_reservations();
CREATE TRIGGER zarem_60_note_reservation_update AFTER UPDATE ON public.sales_order_items
    REFERENCING OLD TABLE AS old_lines NEW TABLE AS new_lines
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_recount_line_reservations();
CREATE TRIGGER zarem_60_note_reservation_delete AFTER DELETE ON public.sales_order_items
    REFERENCING OLD TABLE AS old_lines
    FOR EACH STATEMENT EXECUTE FUNCTION public.app_recount_line_reservations();
-- Only the lines that hold or held a reservation queue a check.
CREATE CONSTRAINT TRIGGER zarem_61_recount_reservation_insert AFTER INSERT ON public.sales_order_items
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.reserved_qty <> 0)
    EXECUTE FUNCTION public.app_recount_noted_reservations();
CREATE CONSTRAINT TRIGGER zarem_61_recount_reservation_update AFTER UPDATE ON public.sales_order_items
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (NEW.reserved_qty IS DISTINCT FROM OLD.reserved_qty
          OR ((NEW.catalog_item_id IS DISTINCT FROM OLD.catalog_item_id OR NEW.sku IS DISTINCT FROM OLD.sku)
              AND (NEW.reserved_qty <> 0 OR OLD.reserved_qty <> 0)))
    EXECUTE FUNCTION public.app_recount_noted_reservations();
CREATE CONSTRAINT TRIGGER zarem_61_recount_reservation_delete AFTER DELETE ON public.sales_order_items
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (OLD.reserved_qty <> 0)
    EXECUTE FUNCTION public.app_recount_noted_reservations();

-- The release of an order's reservation as 170 made it, with its lines
-- released by one statement: a movement per line as before, the item's
-- count taken again at commit (it no longer lowers the count itself, which
-- the count's own recompute then overwrote line by line).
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

    UPDATE public.sales_orders so
       SET reservation_expires_at = '',
           status = CASE WHEN coalesce(p_cancel_so, false) THEN 'cancelled' ELSE so.status END
     WHERE so.id = p_so_id
    RETURNING so.status INTO v_so.status;
    RETURN pg_catalog.json_build_object('so_id', v_so.id, 'status', v_so.status,
                                        'released_lines', v_lines, 'released_qty', v_qty, 'idempotent', false);
END
$$;

-- Items already on the cloud start from the lines they hold, within their
-- orders, in id order.
UPDATE public.sales_order_items i
   SET reserved_qty = least(greatest(i.reserved_qty, 0), greatest(i.ordered_qty, 0))
 WHERE i.reserved_qty > least(greatest(i.reserved_qty, 0), greatest(i.ordered_qty, 0))
    OR i.reserved_qty < 0;
DO $$
BEGIN
    PERFORM public.app_recount_catalog_reservations(
        (SELECT coalesce(pg_catalog.array_agg(c.id ORDER BY c.id), '{}') FROM public.catalog_items c), '{}');
END
$$;
