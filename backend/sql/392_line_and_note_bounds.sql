-- Holes a request could still use on its own rows:
--
-- * One order took every item's stock. A line held up to what it ordered
--   (386), so a Sales user's own draft with lines of 10^12 reserved 10^12
--   of items with a stock of 20, every user read them as held, and the
--   program offered no stock to any other order. A line now reserves at
--   most what the item's stock leaves beyond what the other lines hold,
--   as the program reserves (what it held before the write it keeps). The
--   cap is judged at commit, with the items locked in id order (386), so
--   two writers at once cannot both take the same free stock. The item's
--   count is the lines' sum itself: it was capped at 10^12, and a later
--   line then left it short of the sum.
-- * A kept void line kept the client's padding. A client's copy of one of
--   the note's void lines was matched after a trim and kept as sent, so 10
--   blanks before it and 3,000,000 after it went in, beyond the bound
--   (382 counts no void line). The line kept is now the server's own.
-- * A discount's kind by other spellings: "Amount", " amount", "AMOUNT"
--   were stored, judged as an amount by the server's own rules and as a
--   percent by the program, which takes "amount" and nothing else. Each
--   spelling of the two kinds is now stored as "amount" or "percent", and
--   another word is refused.
-- * Negative line quantities: the program takes a line's quantity from 0,
--   the server took it from -10^12, so a line of -1 × 5,000,000 đ beside
--   10 × 1,000,000 đ was a 50 % discount the pricing policy never saw. A
--   quotation's quantity and an order's ordered quantity are now from 0.
-- * The paid amounts of an order are sums of receipts each up to 10^12
--   đ, not an amount a user types: two receipts of 6×10^11 on an order of
--   10^12 refused the second with the bound of a typed amount. A sum is
--   bounded at 10^18, far inside a bigint.
-- * A quotation's version is from 1 (the program reads any other as 1):
--   -7 was stored.

-- A quotation's and an order's line quantities start at 0; the others
-- keep 353's bounds. The order's sums of receipts are bounded as sums.
CREATE OR REPLACE FUNCTION public.app_quantity_bounds(p_table text, p_column text, OUT low double precision,
                                                      OUT high double precision)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_table = 'company_settings' AND p_column LIKE '%\_pct' THEN 0::float8
                WHEN (p_table, p_column) IN (('quote_items', 'quantity'), ('sales_order_items', 'ordered_qty'),
                                             ('purchase_order_items', 'ordered_qty')) THEN 0::float8
                ELSE -1e12::float8 END,
           CASE WHEN p_table = 'company_settings' AND p_column LIKE '%\_pct' THEN 100::float8
                ELSE 1e12::float8 END
$$;
REVOKE ALL ON FUNCTION public.app_quantity_bounds(text, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_amount_bounds(p_table text, p_column text, p_discount_type text,
                                                    OUT low numeric, OUT high numeric, OUT low_by_rule boolean)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT 0::numeric,
           CASE WHEN p_column LIKE '%vat\_percent' THEN 100::numeric
                WHEN p_table = 'quotes' AND p_column = 'discount_value'
                     AND pg_catalog.lower(pg_catalog.btrim(coalesce(p_discount_type, ''))) <> 'amount' THEN 100::numeric
                WHEN p_table = 'company_settings' AND p_column = 'default_reservation_hours' THEN 1000000::numeric
                WHEN (p_table, p_column) IN (('sales_orders', 'paid_amount'), ('purchase_orders', 'ap_paid_amount'))
                    THEN 1000000000000000000::numeric
                ELSE 1000000000000::numeric END,
           p_table = 'payment_allocations' AND p_column = 'allocated_amount'
$$;
REVOKE ALL ON FUNCTION public.app_amount_bounds(text, text, text) FROM PUBLIC, anon, authenticated;

DO $$
DECLARE
    col record;
    v_bounds record;
BEGIN
    FOR col IN SELECT * FROM (VALUES ('quote_items', 'quantity'), ('sales_order_items', 'ordered_qty'),
                                     ('purchase_order_items', 'ordered_qty')) AS v (t, c) LOOP
        v_bounds := public.app_quantity_bounds(col.t, col.c);
        EXECUTE pg_catalog.format('ALTER TABLE public.%I DROP CONSTRAINT IF EXISTS %I', col.t, col.c || '_bounded');
        EXECUTE pg_catalog.format(
            'ALTER TABLE public.%I ADD CONSTRAINT %I '
            'CHECK (%I BETWEEN %s AND %s OR NOT (%I > ''-Infinity'' AND %I < ''Infinity'')) NOT VALID',
            col.t, col.c || '_bounded', col.c, v_bounds.low, v_bounds.high, col.c, col.c);
    END LOOP;
    FOR col IN SELECT * FROM (VALUES ('sales_orders', 'paid_amount'), ('purchase_orders', 'ap_paid_amount')) AS v (t, c) LOOP
        v_bounds := public.app_amount_bounds(col.t, col.c, NULL);
        EXECUTE pg_catalog.format('ALTER TABLE public.%I DROP CONSTRAINT IF EXISTS %I', col.t, col.c || '_in_range');
        EXECUTE pg_catalog.format('ALTER TABLE public.%I ADD CONSTRAINT %I CHECK (%I BETWEEN %s AND %s) NOT VALID',
                                  col.t, col.c || '_in_range', col.c, v_bounds.low, v_bounds.high);
    END LOOP;
END
$$;

-- A discount's kind, one spelling of each, and a version from 1.
CREATE OR REPLACE FUNCTION public.app_quote_kind_and_version() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_kind pg_catalog.text := pg_catalog.lower(public.app_trim_blanks(coalesce(NEW.discount_type, '')));
BEGIN
    IF TG_OP = 'INSERT' OR NEW.discount_type IS DISTINCT FROM OLD.discount_type THEN
        IF v_kind = '' THEN
            v_kind := 'percent';
        END IF;
        IF v_kind NOT IN ('amount', 'percent') THEN
            RAISE EXCEPTION USING ERRCODE = '23514', CONSTRAINT = 'discount_type_known', TABLE = 'quotes',
                COLUMN = 'discount_type',
                MESSAGE = pg_catalog.format('Loại chiết khấu "%s" không hợp lệ: chỉ nhận "amount" (số tiền) hoặc "percent" (phần trăm).',
                                            pg_catalog.left(NEW.discount_type, 40));
        END IF;
        NEW.discount_type := v_kind;
    END IF;
    IF (TG_OP = 'INSERT' OR NEW.version IS DISTINCT FROM OLD.version) AND NEW.version < 1 THEN
        RAISE EXCEPTION USING ERRCODE = '23514', CONSTRAINT = 'version_from_one', TABLE = 'quotes', COLUMN = 'version',
            MESSAGE = pg_catalog.format('Phiên bản báo giá %s không hợp lệ: phiên bản bắt đầu từ 1.', NEW.version);
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_quote_kind_and_version() FROM PUBLIC, anon, authenticated;

-- Before the bounds of the discount (zarem_89_…) judge it by its kind.
CREATE TRIGGER zarem_03_discount_kind_and_version BEFORE INSERT OR UPDATE ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_quote_kind_and_version();

UPDATE public.quotes q
   SET discount_type = CASE WHEN pg_catalog.lower(public.app_trim_blanks(q.discount_type)) = 'amount' THEN 'amount'
                            ELSE 'percent' END
 WHERE q.discount_type NOT IN ('amount', 'percent');
ALTER TABLE public.quotes ADD CONSTRAINT discount_type_known CHECK (discount_type IN ('amount', 'percent')) NOT VALID;
ALTER TABLE public.quotes ADD CONSTRAINT version_from_one CHECK (version >= 1) NOT VALID;

-- A void line the client sends back is kept as the server wrote it.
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
            IF v_line IS DISTINCT FROM v_left[v_at] THEN
                v_line := v_left[v_at];
                v_changed := true;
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

-- The lines a transaction raised, each with what it held before the
-- transaction first wrote it (0 for a new line, or one moved to another
-- item), kept for the commit like the items of 386.
CREATE OR REPLACE FUNCTION public.app_note_raised_reservations(p_lines bigint[], p_before double precision[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT public.app_commit_notes_exist('zarem_reservation_raises') THEN
        CREATE TEMPORARY TABLE zarem_reservation_raises (line_id pg_catalog.int8 PRIMARY KEY, before double precision)
            ON COMMIT DELETE ROWS;
    END IF;
    INSERT INTO pg_temp.zarem_reservation_raises (line_id, before)
    SELECT x.line, greatest(coalesce(x.before, 0), 0) FROM ROWS FROM (pg_catalog.unnest(p_lines), pg_catalog.unnest(p_before)) AS x (line, before)
    ON CONFLICT (line_id) DO NOTHING;
END
$$;
REVOKE ALL ON FUNCTION public.app_note_raised_reservations(bigint[], double precision[]) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_recount_line_reservations() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids pg_catalog.int8[];
    v_skus pg_catalog.text[];
    v_raised pg_catalog.int8[];
    v_before double precision[];
    v_nestloop pg_catalog.text;
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT pg_catalog.array_agg(DISTINCT n.catalog_item_id) FILTER (WHERE n.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT n.sku) FILTER (WHERE n.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM new_lines n WHERE n.reserved_qty <> 0;
        SELECT pg_catalog.array_agg(n.id), pg_catalog.array_agg(0::double precision)
          INTO v_raised, v_before
          FROM new_lines n WHERE n.reserved_qty > 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT pg_catalog.array_agg(DISTINCT o.catalog_item_id) FILTER (WHERE o.catalog_item_id IS NOT NULL),
               pg_catalog.array_agg(DISTINCT o.sku) FILTER (WHERE o.catalog_item_id IS NULL)
          INTO v_ids, v_skus
          FROM old_lines o WHERE o.reserved_qty <> 0;
    ELSE
        -- A statement that changed no line (a catalog item deleted sets the
        -- item of its lines, if any, to none) has nothing to pair.
        IF NOT EXISTS (SELECT 1 FROM new_lines) THEN
            RETURN NULL;
        END IF;
        -- The statement's rows carry no estimate of their number, so the
        -- pairing of old and new rows was planned as a nested loop: 4 s for
        -- a release of 10,000 lines, twice that with a second pairing. One
        -- pass, as a hash join, pairs them in proportion.
        v_nestloop := pg_catalog.current_setting('enable_nestloop');
        PERFORM pg_catalog.set_config('enable_nestloop', 'off', true);
        SELECT pg_catalog.array_agg(DISTINCT x.item) FILTER (WHERE x.item IS NOT NULL),
               pg_catalog.array_agg(DISTINCT x.sku) FILTER (WHERE x.item IS NULL),
               pg_catalog.array_agg(x.id) FILTER (WHERE x.raised),
               pg_catalog.array_agg(x.before) FILTER (WHERE x.raised)
          INTO v_ids, v_skus, v_raised, v_before
          FROM (SELECT side.item, side.sku, n.id,
                       side.is_new AND n.reserved_qty > 0
                           AND (n.reserved_qty > o.reserved_qty OR n.catalog_item_id IS DISTINCT FROM o.catalog_item_id
                                OR n.sku IS DISTINCT FROM o.sku) AS raised,
                       CASE WHEN n.catalog_item_id IS NOT DISTINCT FROM o.catalog_item_id AND n.sku IS NOT DISTINCT FROM o.sku
                            THEN o.reserved_qty ELSE 0 END AS before
                  FROM new_lines n JOIN old_lines o ON o.id = n.id
                 CROSS JOIN LATERAL (VALUES (o.catalog_item_id, o.sku, false), (n.catalog_item_id, n.sku, true))
                       AS side (item, sku, is_new)
                 WHERE n.reserved_qty IS DISTINCT FROM o.reserved_qty
                    OR ((n.catalog_item_id IS DISTINCT FROM o.catalog_item_id OR n.sku IS DISTINCT FROM o.sku)
                        AND (n.reserved_qty <> 0 OR o.reserved_qty <> 0))) x;
        PERFORM pg_catalog.set_config('enable_nestloop', v_nestloop, true);
    END IF;
    IF v_ids IS NOT NULL OR v_skus IS NOT NULL THEN
        PERFORM public.app_note_reservation_items(coalesce(v_ids, '{}'), coalesce(v_skus, '{}'));
    END IF;
    IF v_raised IS NOT NULL THEN
        PERFORM public.app_note_raised_reservations(v_raised, v_before);
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_line_reservations() FROM PUBLIC, anon, authenticated;

-- The items locked in id order (386); then the lines this transaction
-- raised are held to the stock the other lines leave, in line id order,
-- each keeping what it held before; then the count is the lines' sum.
CREATE OR REPLACE FUNCTION public.app_recount_catalog_reservations(p_item_ids bigint[], p_skus text[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_items pg_catalog.int8[];
    v_raised boolean := false;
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

    -- Materialized, so the update meets the few capped lines and never
    -- plans the lines' sums once per row it scans.
    -- The table is named only once it is known to exist (a session that
    -- raised no line has none).
    IF public.app_commit_notes_exist('zarem_reservation_raises') THEN
        v_raised := EXISTS (SELECT 1 FROM pg_temp.zarem_reservation_raises);
    END IF;
    IF v_raised THEN
        WITH item AS MATERIALIZED (
            SELECT c.id, greatest(c.stock_qty, 0) AS stock, coalesce(pg_catalog.lower(pg_catalog.btrim(c.sku)), '') AS key
              FROM public.catalog_items c WHERE c.id = ANY (v_items)
               AND c.stock_qty > '-Infinity'::double precision AND c.stock_qty < 'Infinity'::double precision),
        line AS MATERIALIZED (
            SELECT i.id AS item, i.stock, l.id, greatest(l.reserved_qty, 0) AS held,
                   least(r.before, greatest(l.reserved_qty, 0)) AS before, r.line_id IS NOT NULL AS raised
              FROM item i
              JOIN public.sales_order_items l
                ON l.catalog_item_id = i.id
                OR (l.catalog_item_id IS NULL AND i.key <> '' AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = i.key)
              LEFT JOIN pg_temp.zarem_reservation_raises r ON r.line_id = l.id
             WHERE l.reserved_qty > '-Infinity'::double precision AND l.reserved_qty < 'Infinity'::double precision),
        free AS (
            SELECT l.item, greatest(pg_catalog.max(l.stock)
                                    - pg_catalog.sum(CASE WHEN l.raised THEN l.before ELSE l.held END), 0) AS free
              FROM line l GROUP BY l.item),
        capped AS MATERIALIZED (
            SELECT l.id, l.before + least(l.held - l.before,
                                          greatest(f.free - (pg_catalog.sum(l.held - l.before)
                                                               OVER (PARTITION BY l.item ORDER BY l.id)
                                                             - (l.held - l.before)), 0)) AS allowed, l.held
              FROM line l JOIN free f ON f.item = l.item
             WHERE l.raised AND l.held > l.before)
        UPDATE public.sales_order_items s SET reserved_qty = c.allowed
          FROM capped c WHERE s.id = c.id AND c.allowed < c.held;
    END IF;

    UPDATE public.catalog_items c
       SET reserved_qty = h.held
      FROM (SELECT i.id,
                   coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                              WHERE l.catalog_item_id = i.id), 0)
                   + coalesce((SELECT pg_catalog.sum(greatest(l.reserved_qty, 0)) FROM public.sales_order_items l
                                WHERE l.catalog_item_id IS NULL AND i.key <> ''
                                  AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = i.key), 0) AS held
              FROM (SELECT c2.id, coalesce(pg_catalog.lower(pg_catalog.btrim(c2.sku)), '') AS key
                      FROM public.catalog_items c2 WHERE c2.id = ANY (v_items)) i) h
     -- Unchanged, the row is left alone: no stamp, no pull mark.
     WHERE c.id = h.id AND c.reserved_qty IS DISTINCT FROM h.held;
END
$$;
REVOKE ALL ON FUNCTION public.app_recount_catalog_reservations(bigint[], text[]) FROM PUBLIC, anon, authenticated;

-- Items already on the cloud: where the lines of one item held more than
-- the bound of its count (lines of 10^12 each, which the count showed as
-- 10^12), the later lines in id order give back what lies beyond it; then
-- every item's count is its lines' sum.
WITH line AS (
    SELECT l.id, greatest(l.reserved_qty, 0) AS held,
           pg_catalog.sum(greatest(l.reserved_qty, 0)) OVER (PARTITION BY i.id ORDER BY l.id) AS upto
      FROM public.catalog_items i
      JOIN public.sales_order_items l
        ON l.catalog_item_id = i.id
        OR (l.catalog_item_id IS NULL AND pg_catalog.btrim(coalesce(i.sku, '')) <> ''
            AND pg_catalog.lower(pg_catalog.btrim(l.sku)) = pg_catalog.lower(pg_catalog.btrim(i.sku)))
     WHERE l.reserved_qty > 0 AND l.reserved_qty < 'Infinity'::double precision)
UPDATE public.sales_order_items s
   SET reserved_qty = greatest(1e12::double precision - (l.upto - l.held), 0)
  FROM line l
 WHERE s.id = l.id AND l.upto > 1e12;
DO $$
BEGIN
    PERFORM public.app_recount_catalog_reservations(
        (SELECT coalesce(pg_catalog.array_agg(c.id ORDER BY c.id), '{}') FROM public.catalog_items c), '{}');
END
$$;
