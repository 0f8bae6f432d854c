-- One rule for a void's line in an order's note, the program's and the
-- server's (tests/cases/void_note_lines.json holds the cases both read):
--
-- * A note line is a void line when it starts with "[Hủy chứng từ " after
--   nothing but plain spaces. The server has judged lines so since 341; the
--   program took any blank before the marker, so a line prefixed with a tab,
--   a no-break space, a zero-width space or a byte order mark was ordinary
--   text here (kept, never matched) and a void on every machine: a client
--   could plant a void that no later write removed from the program's view,
--   and a prefixed copy of a real line counted the void twice. The program
--   now reads the lines by this rule too.
-- * The reason and the voider's name go into the line on one line: each run
--   of line breaks and other control characters (U+0000..U+001F,
--   U+007F..U+009F, U+2028, U+2029) becomes one blank, and both are trimmed
--   like every text. A reason holding a line feed and a second "[Hủy chứng
--   từ ...]" made the server itself write that second line, a void that
--   never was and that the note then kept for good.

-- A text made fit for one line of a note.
CREATE OR REPLACE FUNCTION public.app_note_line_text(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT public.app_trim_blanks(
        pg_catalog.regexp_replace(coalesce(p_text, ''), E'[\\x01-\\x1f\\x7f-\\x9f\\u2028\\u2029]+', ' ', 'g'))
$$;
REVOKE ALL ON FUNCTION public.app_note_line_text(text) FROM PUBLIC, anon, authenticated;

-- The line as 341 and 344 wrote it (the amount plain before 344, with
-- thousands dots after), reason and name as they were given. Only to find
-- lines already stored.
CREATE OR REPLACE FUNCTION public.app_void_note_line_as_written(p_direction text, p_id bigint, p_amount bigint,
                                                                p_by text, p_reason text, p_dotted boolean)
RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.format('[Hủy chứng từ %s #%s - %s đ] (%s) %s',
        CASE WHEN pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, ''))) = 'ar' THEN 'Thu' ELSE 'Chi' END,
        p_id,
        CASE WHEN p_dotted THEN pg_catalog.replace(pg_catalog.to_char(p_amount, 'FM999,999,999,999,999,999,990'), ',', '.')
             ELSE p_amount::pg_catalog.text END,
        coalesce(nullif(pg_catalog.btrim(coalesce(p_by, '')), ''), 'system'),
        pg_catalog.btrim(coalesce(p_reason, ''))))
$$;
REVOKE ALL ON FUNCTION public.app_void_note_line_as_written(text, bigint, bigint, text, text, boolean)
    FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_void_note_line(p_direction text, p_id bigint, p_amount bigint, p_by text,
                                                     p_reason text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.format('[Hủy chứng từ %s #%s - %s đ] (%s) %s',
        CASE WHEN pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, ''))) = 'ar' THEN 'Thu' ELSE 'Chi' END,
        p_id,
        pg_catalog.replace(pg_catalog.to_char(p_amount, 'FM999,999,999,999,999,999,990'), ',', '.'),
        coalesce(nullif(public.app_note_line_text(p_by), ''), 'system'),
        public.app_note_line_text(p_reason)))
$$;
REVOKE ALL ON FUNCTION public.app_void_note_line(text, bigint, bigint, text, text) FROM PUBLIC, anon, authenticated;

-- The note with every whole-line copy of `p_old` (which may span several
-- lines) replaced by `p_new`, or taken out with its line break when `p_new`
-- is NULL.
CREATE OR REPLACE FUNCTION public.app_replace_note_lines(p_note text, p_old text, p_new text) RETURNS text
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_text pg_catalog.text := E'\n' || coalesce(p_note, '') || E'\n';
    v_with pg_catalog.text := CASE WHEN p_new IS NULL THEN E'\n' ELSE E'\n' || p_new || E'\n' END;
BEGIN
    IF coalesce(p_old, '') = '' THEN
        RETURN p_note;
    END IF;
    -- Two copies side by side share their line break: one pass takes every
    -- other one, so go on until none is left.
    WHILE pg_catalog.strpos(v_text, E'\n' || p_old || E'\n') > 0 LOOP
        v_text := pg_catalog.replace(v_text, E'\n' || p_old || E'\n', v_with);
    END LOOP;
    RETURN pg_catalog.btrim(pg_catalog.substr(v_text, 2, pg_catalog.length(v_text) - 2));
END
$$;
REVOKE ALL ON FUNCTION public.app_replace_note_lines(text, text, text) FROM PUBLIC, anon, authenticated;

-- The lines a project already holds from voids whose reason or name held a
-- line break are written again on one line, so the forged lines they carried
-- are gone; only a stored text that is exactly such a line is touched.
-- Returns how many notes changed; runs again harmlessly.
CREATE OR REPLACE FUNCTION public.app_repair_void_note_breaks() RETURNS bigint
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_pay record;
    v_old pg_catalog.text;
    v_new pg_catalog.text;
    v_dotted boolean;
    v_rows bigint;
    v_done bigint := 0;
BEGIN
    FOR v_pay IN
        SELECT pr.id, coalesce(nullif(pr.ledger_direction, ''), pr.direction) AS direction, pr.amount,
               pr.voided_by, pr.void_reason
          FROM public.payment_records pr
         WHERE pg_catalog.lower(pg_catalog.btrim(coalesce(pr.status, ''))) = 'voided'
           AND (coalesce(pr.void_reason, '') || coalesce(pr.voided_by, ''))
               ~ E'[\\x01-\\x1f\\x7f-\\x9f\\u2028\\u2029]'
         ORDER BY pr.id
    LOOP
        v_new := public.app_void_note_line(v_pay.direction, v_pay.id, v_pay.amount, v_pay.voided_by, v_pay.void_reason);
        FOREACH v_dotted IN ARRAY ARRAY[true, false] LOOP
            v_old := public.app_void_note_line_as_written(v_pay.direction, v_pay.id, v_pay.amount, v_pay.voided_by,
                                                          v_pay.void_reason, v_dotted);
            CONTINUE WHEN v_old = v_new;
            UPDATE public.sales_orders so SET note = public.app_replace_note_lines(so.note, v_old, v_new)
             WHERE pg_catalog.strpos(so.note, v_old) > 0
               AND public.app_replace_note_lines(so.note, v_old, v_new) IS DISTINCT FROM so.note;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
            v_done := v_done + v_rows;
            UPDATE public.purchase_orders po SET note = public.app_replace_note_lines(po.note, v_old, v_new)
             WHERE pg_catalog.strpos(po.note, v_old) > 0
               AND public.app_replace_note_lines(po.note, v_old, v_new) IS DISTINCT FROM po.note;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
            v_done := v_done + v_rows;
        END LOOP;
    END LOOP;
    RETURN v_done;
END
$$;
REVOKE ALL ON FUNCTION public.app_repair_void_note_breaks() FROM PUBLIC, anon, authenticated;

DO $$ BEGIN PERFORM public.app_repair_void_note_breaks(); END $$;
