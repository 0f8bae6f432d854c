-- An item's cost stamp is a real moment no later than the server's clock,
-- and every write of a cost moves it.
--
-- A catalog batch stored the stamp as it was sent and read it as a time: a
-- stamp of "now" or "tomorrow" is read again at every later comparison as
-- the moment of that comparison, and "infinity", 9999-12-31 or 2099-01-01
-- outlive every real stamp, so one batch froze the item's cost for good. A
-- stock intake with a unit cost changed the cost but not its stamp, and a
-- sourcing answer wrote the latest sourcing cost without one: a batch dated
-- between the old stamp and the intake then put the older cost back.
--
-- Now a stamp is read only as an ISO date or date and time (a time without
-- a zone is UTC); any other text is refused, and one later than the
-- server's clock is stored as the server's clock.
-- A write that changes the cost or the latest sourcing cost without
-- stamping it (an intake, a sourcing answer, a direct edit) is stamped with
-- the server's time. A stored stamp that does not read, or lies after the
-- server's clock, counts as none: the next batch with a real stamp wins.

CREATE OR REPLACE FUNCTION public.app_cost_stamp_time(p_stamp text) RETURNS timestamptz
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_text pg_catalog.text := pg_catalog.btrim(coalesce(p_stamp, ''));
BEGIN
    IF v_text !~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ Tt][0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,9})?)?)? ?([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)?$' THEN
        RETURN NULL;
    END IF;
    IF v_text ~ '([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)$' AND v_text ~ '[Tt ][0-9]' THEN
        RETURN v_text::pg_catalog.timestamptz;
    END IF;
    RETURN pg_catalog.timezone('UTC', v_text::pg_catalog.timestamp);
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION public.app_cost_stamp_time(text) FROM PUBLIC, anon, authenticated;

-- A stored stamp as the moment it stands for; NULL for none, for one that
-- does not read and for one after the server's clock.
CREATE OR REPLACE FUNCTION public.app_stored_cost_stamp_time(p_stamp text) RETURNS timestamptz
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN public.app_cost_stamp_time(p_stamp) <= public.app_now()
                THEN public.app_cost_stamp_time(p_stamp) END
$$;
REVOKE ALL ON FUNCTION public.app_stored_cost_stamp_time(text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_catalog_cost_sent_newer(p_item jsonb, p_stored_stamp text) RETURNS boolean
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_sent pg_catalog.timestamptz;
    v_stored pg_catalog.timestamptz;
BEGIN
    IF NOT (p_item ? 'cost_price') OR pg_catalog.jsonb_typeof(p_item -> 'cost_price') = 'null' THEN
        RETURN false;
    END IF;
    v_sent := public.app_cost_stamp_time(p_item ->> 'cost_updated_at');
    IF v_sent IS NULL THEN
        RETURN false;
    END IF;
    v_sent := least(v_sent, public.app_now());
    v_stored := public.app_stored_cost_stamp_time(p_stored_stamp);
    RETURN v_stored IS NULL OR v_sent > v_stored;
END
$$;
REVOKE ALL ON FUNCTION public.app_catalog_cost_sent_newer(jsonb, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.app_stamp_catalog_cost() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_at pg_catalog.timestamptz;
    v_now pg_catalog.timestamptz := public.app_now();
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.cost_updated_at IS NOT DISTINCT FROM OLD.cost_updated_at THEN
        IF NEW.cost_price IS DISTINCT FROM OLD.cost_price
           OR NEW.latest_sourcing_cost IS DISTINCT FROM OLD.latest_sourcing_cost THEN
            NEW.cost_updated_at := public.app_utc_text(v_now);
        END IF;
        RETURN NEW;
    END IF;
    IF pg_catalog.btrim(coalesce(NEW.cost_updated_at, '')) = '' THEN
        -- A new item with a cost, or a cost changed with its stamp cleared.
        NEW.cost_updated_at := '';
        IF TG_OP = 'INSERT' THEN
            IF coalesce(NEW.cost_price, 0) > 0 OR coalesce(NEW.latest_sourcing_cost, 0) > 0 THEN
                NEW.cost_updated_at := public.app_utc_text(v_now);
            END IF;
        ELSIF NEW.cost_price IS DISTINCT FROM OLD.cost_price
              OR NEW.latest_sourcing_cost IS DISTINCT FROM OLD.latest_sourcing_cost THEN
            NEW.cost_updated_at := public.app_utc_text(v_now);
        END IF;
        RETURN NEW;
    END IF;
    v_at := public.app_cost_stamp_time(NEW.cost_updated_at);
    IF v_at IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = '22007',
            MESSAGE = pg_catalog.format(
                'Mốc cập nhật giá vốn của vật tư %s không phải một thời điểm (cần dạng 2024-05-03T10:00:00Z).',
                pg_catalog.left(public.app_note_line_text(NEW.sku), 100));
    END IF;
    NEW.cost_updated_at := CASE WHEN v_at > v_now THEN public.app_utc_text(v_now)
                                ELSE pg_catalog.btrim(NEW.cost_updated_at) END;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_stamp_catalog_cost() FROM PUBLIC, anon, authenticated;

-- The stamps already stored that do not read or lie after the server's
-- clock are cleared, so no comparison reads them again.
UPDATE public.catalog_items c SET cost_updated_at = ''
 WHERE pg_catalog.btrim(c.cost_updated_at) <> ''
   AND public.app_stored_cost_stamp_time(c.cost_updated_at) IS NULL;

CREATE TRIGGER zarem_44_cost_stamp BEFORE INSERT OR UPDATE ON public.catalog_items
    FOR EACH ROW EXECUTE FUNCTION public.app_stamp_catalog_cost();

