-- The reasons a quotation waits for approval read exactly as the program
-- writes them for the same lines (tests/cases/policy_messages.json holds the
-- cases of both sides): amounts with dots between thousands ("2.500.000 đ"),
-- percentages with two decimals after a decimal comma ("20,80%", never
-- "-0,00%"), rounded half away from zero from the exact ratio. The discount
-- is shared over the lines as the program shares it, by largest remainder,
-- so a line's net price is the same đồng on both sides; a line is named by
-- its name as stored, else its SKU, else its position, a name or SKU of
-- blanks only (any of the blanks codes are trimmed of) counting as none.

-- Whole đồng the way the documents print them: "-1.234.567".
CREATE OR REPLACE FUNCTION public.app_vi_amount(p_amount numeric) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.replace(pg_catalog.to_char(pg_catalog.round(p_amount),
                                                 'FM999,999,999,999,999,999,999,990'), ',', '.')
$$;
REVOKE ALL ON FUNCTION public.app_vi_amount(numeric) FROM PUBLIC, anon, authenticated;

-- A percentage given in hundredths of a percent (1235 is 12.35%) as
-- "12,35%", thousands grouped by dots.
CREATE OR REPLACE FUNCTION public.app_vi_percent_hundredths(p_hundredths numeric) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.translate(pg_catalog.to_char(pg_catalog.round(p_hundredths) / 100,
                                                   'FM999,999,999,999,999,999,990.00'), ',.', '.,') || '%'
$$;
REVOKE ALL ON FUNCTION public.app_vi_percent_hundredths(numeric) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_quote_policy_reasons(p_quote_id bigint) RETURNS text[]
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_quote public.quotes%ROWTYPE;
    v_settings public.company_settings%ROWTYPE;
    v_subtotal numeric := 0;
    v_positive numeric := 0;
    v_cost numeric := 0;
    v_discount numeric;
    v_net numeric;
    v_margin numeric;
    v_line pg_catalog.record;
    v_label pg_catalog.text;
    v_reasons pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
    v_missing pg_catalog.text[] := ARRAY[]::pg_catalog.text[];
BEGIN
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id;
    SELECT * INTO v_settings FROM public.company_settings cs WHERE cs.id = 1;
    SELECT coalesce(pg_catalog.sum(pg_catalog.round(i.unit_price * i.quantity::numeric)), 0),
           coalesce(pg_catalog.sum(greatest(pg_catalog.round(i.unit_price * i.quantity::numeric), 0)), 0),
           coalesce(pg_catalog.sum(pg_catalog.round(i.cost_price * i.quantity::numeric)), 0)
      INTO v_subtotal, v_positive, v_cost
      FROM public.quote_items i WHERE i.quote_id = p_quote_id;
    IF pg_catalog.lower(pg_catalog.btrim(v_quote.discount_type)) = 'amount' THEN
        v_discount := greatest(v_quote.discount_value, 0);
    ELSE
        v_discount := pg_catalog.round(v_subtotal * least(greatest(v_quote.discount_value, 0), 100) / 100.0);
    END IF;
    v_discount := least(greatest(v_discount, 0), greatest(v_subtotal, 0));
    v_net := v_subtotal - v_discount;

    -- Each line's share starts at floor(value x discount / total) and the
    -- đồng left over go one each to the larger fraction, then the larger
    -- line value, then the earlier line; div() is exact, a numeric
    -- quotient could round up onto the next whole đồng.
    FOR v_line IN
        WITH lines AS (
            SELECT pg_catalog.row_number() OVER (ORDER BY i.sort_order, i.id) AS n,
                   i.item_name, i.sku, i.quantity, i.floor_price, i.cost_price,
                   greatest(pg_catalog.round(i.unit_price * i.quantity::numeric), 0) AS w
              FROM public.quote_items i WHERE i.quote_id = p_quote_id),
        based AS (
            SELECT l.*, l.w * least(v_discount, v_positive) AS scaled,
                   CASE WHEN v_positive > 0 THEN pg_catalog.div(l.w * least(v_discount, v_positive), v_positive)
                        ELSE 0 END AS base
              FROM lines l),
        ranked AS (
            SELECT b.*,
                   least(v_discount, v_positive) - pg_catalog.sum(b.base) OVER () AS rest,
                   pg_catalog.row_number() OVER (
                       ORDER BY (b.base < b.w) DESC, b.scaled - b.base * v_positive DESC, b.w DESC, b.n) AS rank
              FROM based b)
        SELECT r.n, r.item_name, r.sku, r.quantity, r.floor_price, r.cost_price,
               r.w - r.base - CASE WHEN r.base < r.w AND r.rank <= r.rest THEN 1 ELSE 0 END AS net
          FROM ranked r
         ORDER BY r.n
    LOOP
        v_label := CASE WHEN public.app_trim_blanks(v_line.item_name) <> '' THEN v_line.item_name
                        WHEN public.app_trim_blanks(v_line.sku) <> '' THEN v_line.sku
                        ELSE 'Dòng ' || v_line.n END;
        IF v_line.floor_price > 0 AND v_line.quantity > 0
           AND greatest(v_line.net, 0) < pg_catalog.round(v_line.floor_price * v_line.quantity::numeric) THEN
            v_reasons := v_reasons || pg_catalog.format(
                'Dòng #%s: "%s" có giá net sau CK (%s đ) thấp hơn giá sàn (%s đ)',
                v_line.n, v_label,
                public.app_vi_amount(pg_catalog.floor(greatest(v_line.net, 0) / v_line.quantity::numeric)),
                public.app_vi_amount(v_line.floor_price));
        END IF;
        IF v_line.quantity > 1e-9 AND v_line.cost_price < 1 THEN
            v_missing := v_missing || pg_catalog.format(
                'Dòng #%s: "%s" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt',
                v_line.n, v_label);
        END IF;
    END LOOP;

    IF coalesce(v_settings.sales_max_discount_pct, 0) > 0 AND v_subtotal > 0
       AND v_discount / v_subtotal * 100 > v_settings.sales_max_discount_pct + 1e-6 THEN
        v_reasons := v_reasons || pg_catalog.format(
            'Chiết khấu thực tế (%s) vượt trần cho phép (%s)',
            public.app_vi_percent_hundredths(v_discount * 10000 / v_subtotal),
            public.app_vi_percent_hundredths(v_settings.sales_max_discount_pct::numeric * 100));
    END IF;
    -- A net amount of 0 or less counts as a margin of -100%.
    v_margin := -100;
    IF v_net > 0 THEN
        v_margin := (v_net - v_cost) / v_net * 100;
    END IF;
    IF coalesce(v_settings.min_margin_pct, 0) > 0 AND v_cost > 0
       AND v_settings.min_margin_pct > v_margin + 1e-6 THEN
        v_reasons := v_reasons || pg_catalog.format(
            'Biên lợi nhuận gộp (%s) thấp hơn mức tối thiểu (%s)',
            public.app_vi_percent_hundredths(
                CASE WHEN v_net > 0 THEN (v_net - v_cost) * 10000 / v_net ELSE -10000 END),
            public.app_vi_percent_hundredths(v_settings.min_margin_pct::numeric * 100));
    END IF;
    RETURN v_reasons || v_missing;
END
$$;
