-- A void's line in its orders' notes is written by the server, when the
-- void lands.
--
-- Each installation wrote "[Hủy chứng từ Thu|Chi #id - amount đ] (who)
-- reason" into the order's note and sent the note whole; the later write
-- won. Two users voiding two receipts of one order at nearly the same time
-- left one line on the cloud, and the other void, a posted fact, had no
-- trace in the order's history anywhere.
--
-- Now the void itself adds its line, in the same transaction, to whatever
-- note each order it touched holds then (the order it names and every order
-- its allocations name, each once). A note a client writes keeps every void
-- line the row already holds, whatever the client sent, and the void lines
-- a client adds on its own are left out: its installation wrote them with
-- its own voucher numbers before the void reached the cloud, and the
-- server's line (with the cloud's number) takes their place when the
-- installations pull the note.

-- A note a client writes: its void lines the stored note does not hold are
-- left out, and the stored note's void lines it dropped are added at the
-- end, in their order. Client writes only: the server's own writes (the
-- void below) are the ones that add the lines. Runs as the caller, so it
-- calls nothing the caller may not.
CREATE OR REPLACE FUNCTION public.app_keep_void_note_lines() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_old_voids text[];
    v_kept text[] := ARRAY[]::text[];
    v_line text;
    v_changed boolean := false;
BEGIN
    IF current_user NOT IN ('authenticated', 'anon') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.note IS NOT DISTINCT FROM OLD.note THEN
        RETURN NEW;
    END IF;
    v_old_voids := ARRAY[]::text[];
    IF TG_OP = 'UPDATE' THEN
        SELECT coalesce(pg_catalog.array_agg(pg_catalog.btrim(l.line) ORDER BY l.n), ARRAY[]::text[])
          INTO v_old_voids
          FROM pg_catalog.regexp_split_to_table(coalesce(OLD.note, ''), E'\n') WITH ORDINALITY AS l(line, n)
         WHERE pg_catalog.ltrim(l.line) LIKE '[Hủy chứng từ %';
    END IF;
    FOR v_line IN
        SELECT l.line FROM pg_catalog.regexp_split_to_table(coalesce(NEW.note, ''), E'\n') WITH ORDINALITY AS l(line, n)
         ORDER BY l.n
    LOOP
        IF pg_catalog.ltrim(v_line) LIKE '[Hủy chứng từ %' AND NOT (pg_catalog.btrim(v_line) = ANY (v_old_voids)) THEN
            v_changed := true;
            CONTINUE;
        END IF;
        v_kept := v_kept || v_line;
    END LOOP;
    FOREACH v_line IN ARRAY v_old_voids LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_catalog.unnest(v_kept) AS k(line) WHERE pg_catalog.btrim(k.line) = v_line) THEN
            v_kept := v_kept || v_line;
            v_changed := true;
        END IF;
    END LOOP;
    IF v_changed THEN
        NEW.note := pg_catalog.btrim(pg_catalog.array_to_string(v_kept, E'\n'));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_keep_void_note_lines() FROM PUBLIC, anon, authenticated;

-- Before the rule that keeps the edit time (zarem_50): a write whose note
-- comes back to the stored one is no edit of the note.
CREATE TRIGGER zarem_45_void_note_lines BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_void_note_lines();
CREATE TRIGGER zarem_45_void_note_lines BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_keep_void_note_lines();

-- The line the installations write: "[Hủy chứng từ Thu #id - amount đ]
-- (who) reason", Thu for a receipt and Chi for every other direction.
CREATE OR REPLACE FUNCTION public.app_void_note_line(p_direction text, p_id bigint, p_amount bigint, p_by text,
                                                     p_reason text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.btrim(pg_catalog.format('[Hủy chứng từ %s #%s - %s đ] (%s) %s',
        CASE WHEN pg_catalog.lower(pg_catalog.btrim(coalesce(p_direction, ''))) = 'ar' THEN 'Thu' ELSE 'Chi' END,
        p_id, p_amount, coalesce(nullif(pg_catalog.btrim(coalesce(p_by, '')), ''), 'system'),
        pg_catalog.btrim(coalesce(p_reason, ''))))
$$;
REVOKE ALL ON FUNCTION public.app_void_note_line(text, bigint, bigint, text, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_add_void_note_lines() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_line text;
BEGIN
    IF pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, ''))) <> 'voided'
       OR pg_catalog.lower(pg_catalog.btrim(coalesce(OLD.status, ''))) = 'voided' THEN
        RETURN NULL;
    END IF;
    v_line := public.app_void_note_line(coalesce(nullif(NEW.ledger_direction, ''), NEW.direction), NEW.id,
                                        NEW.amount, NEW.voided_by, NEW.void_reason);
    UPDATE public.sales_orders so
       SET note = CASE WHEN pg_catalog.btrim(so.note) = '' THEN v_line ELSE pg_catalog.btrim(so.note) || E'\n' || v_line END
     WHERE so.id IN (SELECT a.ref_id FROM public.payment_allocations a
                      WHERE a.payment_id = NEW.id AND pg_catalog.lower(pg_catalog.btrim(a.ref_type)) = 'so'
                     UNION
                     SELECT NEW.ref_id WHERE pg_catalog.lower(pg_catalog.btrim(NEW.ref_type)) = 'so');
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

CREATE TRIGGER zarem_void_note_lines AFTER UPDATE ON public.payment_records
    FOR EACH ROW EXECUTE FUNCTION public.app_add_void_note_lines();
