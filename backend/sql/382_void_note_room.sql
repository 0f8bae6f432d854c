-- A void always finds room for its line in an order's note.
--
-- The note of a sales or purchase order was bounded as a whole at
-- 1,048,576 characters, the void lines the server writes counted in: a
-- client that wrote a note near the bound (a Sales user on its own order, a
-- purchase order's author) made every later void of a voucher on that order
-- fail on the bound, and the voucher stayed posted. The bound now holds for
-- what clients write, the note without its void lines, and a void's own
-- line never counts against it. Clients cannot add void lines (341, 345),
-- so what lies beyond the bound is the server's lines only, one per voided
-- voucher of the order, each bounded by the voucher's own reason and name.
-- Refused as the bound refused before: 23514 on "note_size".

-- The note without its void lines (a void line starts with the marker
-- after nothing but plain spaces).
CREATE OR REPLACE FUNCTION public.app_note_without_void_lines(p_note text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(pg_catalog.string_agg(l.line, E'\n' ORDER BY l.n), '')
      FROM pg_catalog.regexp_split_to_table(coalesce(p_note, ''), E'\n') WITH ORDINALITY AS l(line, n)
     WHERE pg_catalog.ltrim(l.line, ' ') NOT LIKE '[Hủy chứng từ %'
$$;
REVOKE ALL ON FUNCTION public.app_note_without_void_lines(text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_bound_order_note() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_limit constant pg_catalog.int4 := 1048576;
    v_own pg_catalog.text;
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.note IS NOT DISTINCT FROM OLD.note THEN
        RETURN NEW;
    END IF;
    -- Most notes are short: only a long one is split into its lines.
    IF pg_catalog.char_length(coalesce(NEW.note, '')) <= v_limit THEN
        RETURN NEW;
    END IF;
    v_own := public.app_note_without_void_lines(NEW.note);
    IF pg_catalog.char_length(v_own) > v_limit
       AND (TG_OP = 'INSERT' OR v_own IS DISTINCT FROM public.app_note_without_void_lines(OLD.note)) THEN
        RAISE EXCEPTION USING ERRCODE = '23514', CONSTRAINT = 'note_size', TABLE = TG_TABLE_NAME, COLUMN = 'note',
            MESSAGE = pg_catalog.format('Ghi chú dài %s ký tự, quá mức tối đa 1.048.576 ký tự.',
                                        public.app_vi_amount(pg_catalog.char_length(v_own)));
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_bound_order_note() FROM PUBLIC, anon, authenticated;

-- After the void lines are kept (zarem_45_…), so the note judged is the one
-- stored.
CREATE TRIGGER zarem_46_note_bound BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_bound_order_note();
CREATE TRIGGER zarem_46_note_bound BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_bound_order_note();

ALTER TABLE public.sales_orders DROP CONSTRAINT IF EXISTS note_size;
ALTER TABLE public.purchase_orders DROP CONSTRAINT IF EXISTS note_size;
