-- A void's line goes only where the voucher's own readers read it.
--
-- The void wrote its line into every order the voucher named, but a Sales
-- account reads a sales order's note and may read only the receipts and
-- refunds of its orders (app_sales_sees_payment): voiding an Accountant's
-- expense or payment voucher that named a Sales user's order put "[Hủy
-- chứng từ Chi #4 - 7.777.000 đ] (Kế toán) hoa hồng cho anh B" before the
-- very user the voucher is hidden from. Now a sales order gets the line of a
-- receipt or a refund (ledger direction ar or ar_refund, the vouchers its
-- Sales readers read), and a purchase order the line of any voucher: its
-- readers (Admin, Manager, Purchasing, Accountant) read every voucher.
CREATE OR REPLACE FUNCTION public.app_sales_order_reads_voucher(p_direction text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, ''))) IN ('ar', 'ar_refund')
$$;
REVOKE ALL ON FUNCTION public.app_sales_order_reads_voucher(text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_add_void_note_lines() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_direction text := coalesce(nullif(pg_catalog.btrim(NEW.ledger_direction), ''), NEW.direction);
    v_line text;
BEGIN
    IF pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, ''))) <> 'voided'
       OR pg_catalog.lower(pg_catalog.btrim(coalesce(OLD.status, ''))) = 'voided' THEN
        RETURN NULL;
    END IF;
    v_line := public.app_void_note_line(v_direction, NEW.id, NEW.amount, NEW.voided_by, NEW.void_reason);
    IF public.app_sales_order_reads_voucher(v_direction) THEN
        UPDATE public.sales_orders so
           SET note = CASE WHEN pg_catalog.btrim(so.note) = '' THEN v_line ELSE pg_catalog.btrim(so.note) || E'\n' || v_line END
         WHERE so.id IN (SELECT a.ref_id FROM public.payment_allocations a
                          WHERE a.payment_id = NEW.id AND pg_catalog.lower(pg_catalog.btrim(a.ref_type)) = 'so'
                         UNION
                         SELECT NEW.ref_id WHERE pg_catalog.lower(pg_catalog.btrim(NEW.ref_type)) = 'so');
    END IF;
    UPDATE public.purchase_orders po
       SET note = CASE WHEN pg_catalog.btrim(po.note) = '' THEN v_line ELSE pg_catalog.btrim(po.note) || E'\n' || v_line END
     WHERE po.id IN (SELECT a.ref_id FROM public.payment_allocations a
                      WHERE a.payment_id = NEW.id AND pg_catalog.lower(pg_catalog.btrim(a.ref_type)) = 'po'
                     UNION
                     SELECT NEW.ref_id WHERE pg_catalog.lower(pg_catalog.btrim(NEW.ref_type)) = 'po');
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_add_void_note_lines() FROM PUBLIC, anon, authenticated;

-- The lines already written into sales orders for vouchers their Sales
-- readers may not read are taken out: only a stored text that is exactly
-- the line the server wrote for that voucher (in any of its forms since
-- 341), on lines of its own. Returns how many notes changed; runs again
-- harmlessly.
CREATE OR REPLACE FUNCTION public.app_remove_hidden_void_note_lines() RETURNS bigint
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_pay record;
    v_line pg_catalog.text;
    v_rows bigint;
    v_done bigint := 0;
BEGIN
    FOR v_pay IN
        SELECT pr.id, coalesce(nullif(pg_catalog.btrim(pr.ledger_direction), ''), pr.direction) AS direction,
               pr.amount, pr.voided_by, pr.void_reason
          FROM public.payment_records pr
         WHERE pg_catalog.lower(pg_catalog.btrim(coalesce(pr.status, ''))) = 'voided'
           AND NOT public.app_sales_order_reads_voucher(
                   coalesce(nullif(pg_catalog.btrim(pr.ledger_direction), ''), pr.direction))
         ORDER BY pr.id
    LOOP
        FOREACH v_line IN ARRAY ARRAY[
            public.app_void_note_line(v_pay.direction, v_pay.id, v_pay.amount, v_pay.voided_by, v_pay.void_reason),
            public.app_void_note_line_as_written(v_pay.direction, v_pay.id, v_pay.amount, v_pay.voided_by,
                                                 v_pay.void_reason, true),
            public.app_void_note_line_as_written(v_pay.direction, v_pay.id, v_pay.amount, v_pay.voided_by,
                                                 v_pay.void_reason, false)]
        LOOP
            UPDATE public.sales_orders so SET note = public.app_replace_note_lines(so.note, v_line, NULL)
             WHERE pg_catalog.strpos(so.note, v_line) > 0
               AND public.app_replace_note_lines(so.note, v_line, NULL) IS DISTINCT FROM so.note;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
            v_done := v_done + v_rows;
        END LOOP;
    END LOOP;
    RETURN v_done;
END
$$;
REVOKE ALL ON FUNCTION public.app_remove_hidden_void_note_lines() FROM PUBLIC, anon, authenticated;

DO $$ BEGIN PERFORM public.app_remove_hidden_void_note_lines(); END $$;
