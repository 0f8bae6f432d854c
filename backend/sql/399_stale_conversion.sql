-- An order is judged against the version of the quotation it was made from.
--
-- An Admin converting his copy of a quotation while its Sales user changed
-- its lines elsewhere: when the Sales edit reached the cloud first, the
-- order made from the older copy arrived after it and closed the quotation
-- at the new lines, so the cloud held an approved quotation stating goods
-- its only order never ordered.
--
-- Now the server remembers when a quotation's offer (its lines as the
-- customer reads them) last changed, and an order that names the version
-- of the quotation it was made from (`quote_version_at`, the quotation's
-- `updated_at` as the converting installation last read it) is refused when
-- the offer changed after that version. A change of the notes or the status
-- alone is no change of the offer: such an order still goes in. An order
-- that names no version (an installation of before, a fixture) is let in as
-- before. The refusal carries the code ZR399, by which the installation
-- knows to drop its order and tell its user.

CREATE TABLE IF NOT EXISTS public.quote_offer_changes (
    quote_id bigint PRIMARY KEY REFERENCES public.quotes (id) ON DELETE CASCADE,
    changed_at timestamptz NOT NULL
);
ALTER TABLE public.quote_offer_changes ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON public.quote_offer_changes FROM PUBLIC, anon, authenticated;

ALTER TABLE public.sales_orders ADD COLUMN IF NOT EXISTS quote_version_at timestamptz;

-- The body 391 wrote, recording the moment the offer changed.
CREATE OR REPLACE FUNCTION public.app_replace_quote_items_body(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_role pg_catalog.text := coalesce(public.app_role(), '');
    v_quote public.quotes%ROWTYPE;
    v_before jsonb;
    v_answer json;
    v_lines integer;
    v_closed boolean;
BEGIN
    IF v_role NOT IN ('admin', 'manager', 'sales') OR NOT public.app_is_active() OR p_quote_id IS NULL
       OR p_quote_id < 1 OR pg_catalog.jsonb_typeof(coalesce(p_items, '[]'::jsonb)) <> 'array' THEN
        RETURN public.app_replace_quote_items_lines(p_quote_id, p_items);  -- its own refusals
    END IF;
    SELECT * INTO v_quote FROM public.quotes q WHERE q.id = p_quote_id FOR UPDATE;
    IF NOT FOUND OR (v_role = 'sales' AND NOT public.app_sales_sees_quote(v_quote.created_by)) THEN
        RETURN public.app_replace_quote_items_lines(p_quote_id, p_items);  -- not found, as for a missing one
    END IF;
    v_before := public.app_quote_lines_offer(v_quote.id);
    v_closed := public.app_quote_closed_by_order(v_quote.quote_code, v_quote.status);
    BEGIN
        v_answer := public.app_replace_quote_items_lines(p_quote_id, p_items);
        IF v_closed THEN
            IF public.app_quote_lines_offer(v_quote.id) IS DISTINCT FROM v_before THEN
                PERFORM public.app_refuse_converted_move(v_quote.quote_code);
            END IF;
            RAISE EXCEPTION USING ERRCODE = 'ZR391';
        END IF;
    EXCEPTION WHEN SQLSTATE 'ZR391' THEN
        SELECT pg_catalog.count(*)::integer INTO v_lines FROM public.quote_items i WHERE i.quote_id = v_quote.id;
        RETURN pg_catalog.to_json(v_lines);
    END;
    IF public.app_quote_lines_offer(v_quote.id) IS DISTINCT FROM v_before THEN
        IF pg_catalog.btrim(coalesce(v_quote.approved_by, '')) <> '' THEN
            UPDATE public.quotes q SET approved_by = '', approved_at = '' WHERE q.id = v_quote.id;
        END IF;
        -- The moment the lines touched the quotation's own `updated_at`.
        INSERT INTO public.quote_offer_changes AS c (quote_id, changed_at)
        VALUES (v_quote.id, public.app_now())
        ON CONFLICT (quote_id) DO UPDATE SET changed_at = GREATEST(c.changed_at, EXCLUDED.changed_at);
    END IF;
    RETURN v_answer;
END
$$;
REVOKE ALL ON FUNCTION public.app_replace_quote_items_body(bigint, jsonb) FROM PUBLIC, anon, authenticated;

-- Whether an order made from version `p_version` of quotation `p_quote_id`
-- was made from its current offer.
CREATE OR REPLACE FUNCTION public.app_conversion_is_current(p_quote_id bigint, p_version timestamptz)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_quote_id IS NULL OR p_version IS NULL
        OR NOT EXISTS (SELECT 1 FROM public.quote_offer_changes c
                        WHERE c.quote_id = p_quote_id AND c.changed_at > p_version)
$$;
REVOKE ALL ON FUNCTION public.app_conversion_is_current(bigint, timestamptz) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_refuse_stale_conversion() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_code pg_catalog.text;
BEGIN
    IF NEW.quote_id IS NULL OR pg_catalog.lower(pg_catalog.btrim(coalesce(NEW.status, ''))) = 'cancelled' THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.quote_id IS NOT DISTINCT FROM OLD.quote_id THEN
        NEW.quote_version_at := OLD.quote_version_at;  -- the version an order was made from stays its own
        RETURN NEW;
    END IF;
    IF public.app_conversion_is_current(NEW.quote_id, NEW.quote_version_at) THEN
        RETURN NEW;
    END IF;
    SELECT q.quote_code INTO v_code FROM public.quotes q WHERE q.id = NEW.quote_id;
    RAISE EXCEPTION USING ERRCODE = 'ZR399', MESSAGE = pg_catalog.format(
        'Báo giá %s đã được sửa chi tiết trên Cloud sau bản dùng để chốt Đơn hàng %s: đơn hàng không được lưu. '
        'Hãy mở báo giá bản mới và chốt lại nếu vẫn cần.',
        coalesce(v_code, NEW.quote_code), NEW.so_code);
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_stale_conversion() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER zarem_05_refuse_stale_conversion BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_stale_conversion();
