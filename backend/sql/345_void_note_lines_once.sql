-- A void's line is kept as many times as the stored note holds it, not as
-- many times as a client's copy repeats it.
--
-- The rule of 341 kept every void line of a client's note that the stored
-- note also held, each copy of it: an installation whose note came to hold
-- one void line twice (its own line and the pulled one reading alike, joined
-- by a merge) sent both, and the cloud's note then counted more voids than
-- there were. Now each void line of the client's note takes one of the
-- stored note's lines, and a copy beyond them is left out like any void line
-- the client adds.
CREATE OR REPLACE FUNCTION public.app_keep_void_note_lines() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_left text[] := ARRAY[]::text[];
    v_kept text[] := ARRAY[]::text[];
    v_line text;
    v_at integer;
    v_changed boolean := false;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.note IS NOT DISTINCT FROM OLD.note THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' THEN
        SELECT coalesce(pg_catalog.array_agg(pg_catalog.btrim(l.line) ORDER BY l.n), ARRAY[]::text[])
          INTO v_left
          FROM pg_catalog.regexp_split_to_table(coalesce(OLD.note, ''), E'\n') WITH ORDINALITY AS l(line, n)
         WHERE pg_catalog.ltrim(l.line) LIKE '[Hủy chứng từ %';
    END IF;
    FOR v_line IN
        SELECT l.line FROM pg_catalog.regexp_split_to_table(coalesce(NEW.note, ''), E'\n') WITH ORDINALITY AS l(line, n)
         ORDER BY l.n
    LOOP
        IF pg_catalog.ltrim(v_line) LIKE '[Hủy chứng từ %' THEN
            v_at := pg_catalog.array_position(v_left, pg_catalog.btrim(v_line));
            IF v_at IS NULL THEN
                v_changed := true;
                CONTINUE;
            END IF;
            v_left := v_left[1:v_at - 1] || v_left[v_at + 1:];
        END IF;
        v_kept := v_kept || v_line;
    END LOOP;
    IF pg_catalog.cardinality(v_left) > 0 THEN
        v_kept := v_kept || v_left;
        v_changed := true;
    END IF;
    IF v_changed THEN
        NEW.note := pg_catalog.btrim(pg_catalog.array_to_string(v_kept, E'\n'));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_void_note_lines() FROM PUBLIC, anon, authenticated;
