-- The trim of document codes reads the blanks as the program does.
--
-- The trim of 331 took E' \t\n\r\f\v' for its set, and in PostgreSQL E'\v'
-- is the letter v: "SO-001v" was stored as "SO-001" (and an upsert of it met
-- and overwrote the order SO-001), while a vertical tab, a no-break space, a
-- zero-width space, a byte order mark and the other Unicode blanks stayed on
-- the code. The program trims all of them (trim_text), so "PX-1\u00A0" was a
-- second row on the server and the same document on every machine.
--
-- Now one function holds the program's set: Unicode white space (tab, line
-- feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0,
-- U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) and the
-- invisible zero-width characters (U+180E, U+200B..U+200D, U+2060, U+FEFF).
-- tests/cases/code_trim.json holds the cases both sides are tested on.

-- The blanks, built from their code points so no literal depends on how the
-- text of this file is read.
CREATE OR REPLACE FUNCTION public.app_edge_blank_chars() RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.string_agg(pg_catalog.chr(c), '' ORDER BY c)
      FROM pg_catalog.unnest(ARRAY[9, 10, 11, 12, 13, 32, 133, 160, 5760, 6158,
                                   8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202,
                                   8203, 8204, 8205, 8232, 8233, 8239, 8287, 8288, 12288, 65279]) AS b(c)
$$;
REVOKE ALL ON FUNCTION public.app_edge_blank_chars() FROM PUBLIC, anon, authenticated;

-- The text without those blanks at either end; the inner text as it stands.
CREATE OR REPLACE FUNCTION public.app_trim_blanks(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(p_text, public.app_edge_blank_chars())
$$;
REVOKE ALL ON FUNCTION public.app_trim_blanks(text) FROM PUBLIC, anon, authenticated;

-- The row trigger of 331 with the whole set; a code blank once trimmed is
-- refused as before. A new code is also refused while older rows hold it
-- only with blanks around it (two padded copies that
-- app_trim_stored_document_codes below leaves for a person to sort out): the
-- new row would be a third spelling of one document. Where a row holds the
-- trimmed code itself, that row is the document and meets the write as
-- before. It runs as the owner so that the request roles
-- need no right on the trim itself; it changes nothing but the row's own
-- code. TG_ARGV[0] is the code column; the table and column names come from
-- the trigger definitions below, never from a request.
CREATE OR REPLACE FUNCTION public.app_trim_document_code() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW);
    v_code pg_catalog.text := v_row ->> TG_ARGV[0];
    v_trimmed pg_catalog.text;
    v_padded boolean;
BEGIN
    IF TG_OP = 'UPDATE' AND v_code IS NOT DISTINCT FROM (pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0]) THEN
        RETURN NEW;
    END IF;
    v_trimmed := public.app_trim_blanks(v_code);
    IF v_trimmed = '' THEN
        RAISE EXCEPTION USING ERRCODE = '23514',
            MESSAGE = 'Mã chứng từ không được để trống hoặc chỉ có khoảng trắng.',
            COLUMN = TG_ARGV[0], TABLE = TG_TABLE_NAME;
    END IF;
    -- Versions of a quotation share their code: only the same version is
    -- the same row.
    EXECUTE pg_catalog.format(
        'SELECT EXISTS (SELECT 1 FROM public.%1$I o
                         WHERE pg_catalog.btrim(o.%2$I, %4$L) = $1 AND o.%2$I <> pg_catalog.btrim(o.%2$I, %4$L)
                           AND o.id IS DISTINCT FROM $2 %3$s)
            AND NOT EXISTS (SELECT 1 FROM public.%1$I o WHERE o.%2$I = $1 %3$s)',
        TG_TABLE_NAME, TG_ARGV[0], CASE WHEN TG_TABLE_NAME = 'quotes' THEN 'AND o.version = $3' ELSE '' END,
        public.app_edge_blank_chars())
        INTO v_padded
        USING v_trimmed, (v_row ->> 'id')::bigint,
              CASE WHEN TG_TABLE_NAME = 'quotes' THEN (v_row ->> 'version')::integer END;
    IF v_padded THEN
        RAISE EXCEPTION USING ERRCODE = '23505',
            MESSAGE = pg_catalog.format(
                'Mã chứng từ %s đã có trên Cloud ở một bản ghi cũ có khoảng trắng quanh mã; '
                'Admin cần đổi mã hoặc gộp bản ghi cũ đó trước.', v_trimmed),
            COLUMN = TG_ARGV[0], TABLE = TG_TABLE_NAME;
    END IF;
    IF v_trimmed IS DISTINCT FROM v_code THEN
        NEW := pg_catalog.jsonb_populate_record(NEW, pg_catalog.jsonb_build_object(TG_ARGV[0], v_trimmed));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_trim_document_code() FROM PUBLIC, anon, authenticated;

-- The procedures that find a document by the code they are given look it up
-- trimmed the same way: "\tPX-1" finds the pending note PX-1 instead of
-- failing on the unique code when it inserts a second one. Each keeps its
-- body; a thin front trims the code first.
ALTER FUNCTION public.app_request_pending_dispatch_dn_body(text, bigint, text, text, text, jsonb)
    RENAME TO app_request_pending_dispatch_dn_found;
CREATE FUNCTION public.app_request_pending_dispatch_dn_body(
    p_dn_code text, p_so_id bigint, p_delivery_date text, p_receiver_name text, p_note text, p_lines jsonb)
RETURNS json
LANGUAGE sql
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_request_pending_dispatch_dn_found(
        public.app_trim_blanks(coalesce(p_dn_code, '')), p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines)
$$;
REVOKE ALL ON FUNCTION public.app_request_pending_dispatch_dn_found(text, bigint, text, text, text, jsonb)
    FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.app_request_pending_dispatch_dn_body(text, bigint, text, text, text, jsonb)
    FROM PUBLIC, anon, authenticated;

ALTER FUNCTION public.deduct_quote_inventory(text, integer) RENAME TO app_deduct_quote_inventory_found;
REVOKE ALL ON FUNCTION public.app_deduct_quote_inventory_found(text, integer) FROM PUBLIC, anon, authenticated;
CREATE FUNCTION public.deduct_quote_inventory(p_quote_code text, p_version integer DEFAULT 1)
RETURNS json
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_deduct_quote_inventory_found(public.app_trim_blanks(coalesce(p_quote_code, '')), p_version)
$$;
REVOKE ALL ON FUNCTION public.deduct_quote_inventory(text, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.deduct_quote_inventory(text, integer) TO authenticated;

-- The codes a project already holds with blanks at an end are trimmed where
-- that takes no other row's code: such a row is the document the machines
-- hold under the trimmed code, and left padded it would meet the next push
-- of that code as a second row. Where the trimmed code is taken already (a
-- padded copy beside its document, or two padded copies of one code) both
-- rows are left as they are: which of them is the document is for a person
-- to judge, and joining them here would lose one silently. A code blank once
-- trimmed is left too (no code can be made up for it). Codes that lost a
-- trailing or leading "v" to the old trim cannot be told from codes that
-- never had one, and stay. The versions of one quotation spelled alike are
-- trimmed together. Returns how many rows it trimmed; runs again
-- harmlessly.
CREATE OR REPLACE FUNCTION public.app_trim_stored_document_codes() RETURNS bigint
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_done bigint := 0;
    v_rows bigint;
BEGIN
    UPDATE public.quotes t SET quote_code = public.app_trim_blanks(t.quote_code)
     WHERE public.app_trim_blanks(t.quote_code) NOT IN ('', t.quote_code)
       AND NOT EXISTS (SELECT 1 FROM public.quotes o
                        WHERE o.id <> t.id
                          AND public.app_trim_blanks(o.quote_code) = public.app_trim_blanks(t.quote_code)
                          AND (o.version = t.version OR o.quote_code <> t.quote_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    v_done := v_done + v_rows;
    UPDATE public.sales_orders t SET so_code = public.app_trim_blanks(t.so_code)
     WHERE public.app_trim_blanks(t.so_code) NOT IN ('', t.so_code)
       AND NOT EXISTS (SELECT 1 FROM public.sales_orders o
                        WHERE o.id <> t.id AND public.app_trim_blanks(o.so_code) = public.app_trim_blanks(t.so_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    v_done := v_done + v_rows;
    UPDATE public.purchase_orders t SET po_code = public.app_trim_blanks(t.po_code)
     WHERE public.app_trim_blanks(t.po_code) NOT IN ('', t.po_code)
       AND NOT EXISTS (SELECT 1 FROM public.purchase_orders o
                        WHERE o.id <> t.id AND public.app_trim_blanks(o.po_code) = public.app_trim_blanks(t.po_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    v_done := v_done + v_rows;
    UPDATE public.delivery_notes t SET dn_code = public.app_trim_blanks(t.dn_code)
     WHERE public.app_trim_blanks(t.dn_code) NOT IN ('', t.dn_code)
       AND NOT EXISTS (SELECT 1 FROM public.delivery_notes o
                        WHERE o.id <> t.id AND public.app_trim_blanks(o.dn_code) = public.app_trim_blanks(t.dn_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    v_done := v_done + v_rows;
    UPDATE public.rma_tickets t SET rma_code = public.app_trim_blanks(t.rma_code)
     WHERE public.app_trim_blanks(t.rma_code) NOT IN ('', t.rma_code)
       AND NOT EXISTS (SELECT 1 FROM public.rma_tickets o
                        WHERE o.id <> t.id AND public.app_trim_blanks(o.rma_code) = public.app_trim_blanks(t.rma_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    v_done := v_done + v_rows;
    UPDATE public.goods_receipts t SET grn_code = public.app_trim_blanks(t.grn_code)
     WHERE public.app_trim_blanks(t.grn_code) NOT IN ('', t.grn_code)
       AND NOT EXISTS (SELECT 1 FROM public.goods_receipts o
                        WHERE o.id <> t.id AND public.app_trim_blanks(o.grn_code) = public.app_trim_blanks(t.grn_code));
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_done + v_rows;
END
$$;
REVOKE ALL ON FUNCTION public.app_trim_stored_document_codes() FROM PUBLIC, anon, authenticated;

DO $$ BEGIN PERFORM public.app_trim_stored_document_codes(); END $$;

-- The rows left padded, found by their trimmed code: only those rows are in
-- these indexes, so they stay empty on a project that never had any. The
-- expression is the built-in btrim with the blanks written out (the request
-- roles evaluate an index's expression on every write, and may call no
-- function of ours); the trigger above looks them up by the same one.
DO $$
DECLARE
    v_blanks constant pg_catalog.text := public.app_edge_blank_chars();
    v_t record;
BEGIN
    FOR v_t IN SELECT * FROM (VALUES ('quotes', 'quote_code'), ('sales_orders', 'so_code'),
                                     ('purchase_orders', 'po_code'), ('delivery_notes', 'dn_code'),
                                     ('rma_tickets', 'rma_code'), ('goods_receipts', 'grn_code')) AS t(tbl, col)
    LOOP
        EXECUTE pg_catalog.format(
            'CREATE INDEX IF NOT EXISTS %1$I ON public.%2$I (pg_catalog.btrim(%3$I, %4$L))
              WHERE %3$I <> pg_catalog.btrim(%3$I, %4$L)',
            v_t.tbl || '_padded_code', v_t.tbl, v_t.col, v_blanks);
    END LOOP;
END
$$;
