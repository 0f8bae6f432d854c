-- A voucher recorded on one machine recomputes, on the server, the paid
-- figures of the orders it names. That recompute is no edit of the order,
-- yet the row stamp moved the order's updated_at to the server's clock: an
-- edit made meanwhile on a machine that had not synchronised then looked
-- older than the cloud's row, was never sent, and the next pull wrote the
-- cloud's copy over it (a note typed before a colleague's receipt reached
-- the cloud was lost without a word). The same happened when the machine
-- that recorded the voucher sent its own copy of the order, which differs
-- only in those figures. An update of an order that changes nothing but its
-- paid figures now keeps the order's edit time; a line's parent touch (which
-- changes only the time, on purpose, and runs with app.parent_touch set for
-- its own duration) and every other write still move it. The figures still
-- reach every machine: the vouchers travel with their own times, and their
-- merge recomputes the orders they name by the same rule.
CREATE OR REPLACE FUNCTION public.app_keep_order_edit_time() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    stamps constant text[] := ARRAY['updated_at', 'created_at'];
    derived text[];
BEGIN
    IF coalesce(pg_catalog.current_setting('app.parent_touch', true), '') = 'on' THEN
        RETURN NEW;
    END IF;
    IF TG_TABLE_NAME = 'sales_orders' THEN
        derived := ARRAY['paid_amount', 'deposit_paid', 'deposit_status'];
    ELSE
        derived := ARRAY['ap_paid_amount'];
    END IF;
    IF (pg_catalog.to_jsonb(NEW) - (derived || stamps)) = (pg_catalog.to_jsonb(OLD) - (derived || stamps)) THEN
        NEW.updated_at := OLD.updated_at;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_order_edit_time() FROM PUBLIC, anon, authenticated;

ALTER FUNCTION public.app_touch_parent() SET app.parent_touch = 'on';

-- After the stamp (zarem_10) and the paid figures (zarem_40): triggers of one
-- timing run in name order.
CREATE TRIGGER zarem_50_keep_edit_time BEFORE UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_order_edit_time();
CREATE TRIGGER zarem_50_keep_edit_time BEFORE UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_order_edit_time();
