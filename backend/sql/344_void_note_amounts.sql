-- The void line the server writes reads its amount as the installations
-- write it, with dots between thousands ("5.000.000 đ"): the server's line
-- replaces the installation's own when the note is pulled, so a plain
-- "5000000" would come back to every screen and document that shows notes.
CREATE OR REPLACE FUNCTION public.app_void_note_line(p_direction text, p_id bigint, p_amount bigint, p_by text,
                                                     p_reason text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.format('[Hủy chứng từ %s #%s - %s đ] (%s) %s',
        CASE WHEN pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, ''))) = 'ar' THEN 'Thu' ELSE 'Chi' END,
        p_id,
        pg_catalog.replace(pg_catalog.to_char(p_amount, 'FM999,999,999,999,999,999,990'), ',', '.'),
        coalesce(nullif(pg_catalog.btrim(coalesce(p_by, '')), ''), 'system'),
        pg_catalog.btrim(coalesce(p_reason, ''))))
$$;
REVOKE ALL ON FUNCTION public.app_void_note_line(text, bigint, bigint, text, text) FROM PUBLIC, anon, authenticated;
