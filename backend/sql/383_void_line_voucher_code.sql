-- A void's line names the voucher as every list, dialog, toast and document
-- of the program prints it: "[Hủy chứng từ PT-2 - 5.000.000 đ] (Kế toán)
-- Nhập trùng", not "Thu #2", which a search for "PT-2" never found. The
-- prefix follows the voucher's direction as the program's
-- payment_voucher_code does (PC- supplier payments, CP- expenses, HT-
-- refunds, PT- every other), the number is the voucher's id, the one the
-- program prints for a voucher on the cloud (tests/cases/void_note_lines.json
-- holds the cases both read). Lines written before stay as they are:
-- app_void_note_line keeps building the earlier form, by which the repairs
-- of 347 and 348 find them.
CREATE OR REPLACE FUNCTION public.app_voucher_code(p_direction text, p_id bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, '')))
               WHEN 'ap' THEN 'PC-' WHEN 'expense' THEN 'CP-' WHEN 'ar_refund' THEN 'HT-' ELSE 'PT-' END
           || p_id
$$;
REVOKE ALL ON FUNCTION public.app_voucher_code(text, bigint) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_voucher_void_note_line(p_direction text, p_id bigint, p_amount bigint,
                                                             p_by text, p_reason text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.format('[Hủy chứng từ %s - %s đ] (%s) %s',
        public.app_voucher_code(p_direction, p_id),
        pg_catalog.replace(pg_catalog.to_char(p_amount, 'FM999,999,999,999,999,999,990'), ',', '.'),
        coalesce(nullif(public.app_note_line_text(p_by), ''), 'system'),
        public.app_note_line_text(p_reason)))
$$;
REVOKE ALL ON FUNCTION public.app_voucher_void_note_line(text, bigint, bigint, text, text)
    FROM PUBLIC, anon, authenticated;

-- As in 348, the line goes only where the voucher's readers read it (routed
-- by the ledger direction); its name follows the voucher's own direction,
-- as the program names it.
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
    v_line := public.app_voucher_void_note_line(NEW.direction, NEW.id, NEW.amount, NEW.voided_by, NEW.void_reason);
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
