-- A sourcing answer is written only onto the version of the request it was
-- made on.
--
-- The answer went up through a procedure that took no version, so another
-- user's save of the request landing between the sender's read of the list
-- and its call was replaced without a word. The procedure now takes
-- `p_base_updated_at`, the cloud's `updated_at` of the request as the answer
-- found it: when the stored request has moved on since, nothing is written
-- and the refusal names the request in its detail (hint
-- `sourcing_request_version_moved`), so the sender gives way and tells its
-- user. A caller without a base (an earlier build, a dialog answering the row
-- it just read) is served as before: the parameter defaults to none.
--
-- The parameter is added to the one procedure rather than beside it, so the
-- name keeps a single signature and a caller's named arguments find it
-- whichever of them it sends.

DROP FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text, text,
                                              text, text, boolean);

CREATE FUNCTION public.respond_sourcing_request(
    p_request_id bigint,
    p_supplier_id bigint DEFAULT NULL,
    p_supplier_name text DEFAULT '',
    p_cost_price bigint DEFAULT 0,
    p_vendor_quote_ref text DEFAULT '',
    p_vendor_quotes_json text DEFAULT '[]',
    p_suggested_sell_price bigint DEFAULT 0,
    p_floor_price bigint DEFAULT 0,
    p_lead_time text DEFAULT '',
    p_price_valid_until text DEFAULT '',
    p_public_note text DEFAULT '',
    p_status text DEFAULT 'priced',
    p_update_catalog boolean DEFAULT false,
    p_base_updated_at text DEFAULT '')
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_base pg_catalog.timestamptz := public.app_cost_stamp_time(p_base_updated_at);
    v_at pg_catalog.timestamptz;
BEGIN
    -- The role is the body's to judge; only a caller it will serve locks, and
    -- only he learns whether the request moved on.
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'purchasing') AND public.app_is_active() THEN
        PERFORM 1 FROM public.quotes q
         WHERE q.id IN (SELECT i.quote_id FROM public.sourcing_requests r JOIN public.quote_items i ON i.id = r.quote_item_id
                         WHERE r.id = p_request_id)
         ORDER BY q.id FOR UPDATE;
        -- The request after its quotation, as the body's own update takes
        -- them: the version judged is the one the answer then replaces.
        IF v_base IS NOT NULL THEN
            SELECT r.updated_at INTO v_at FROM public.sourcing_requests r WHERE r.id = p_request_id FOR UPDATE;
            IF FOUND AND v_at IS DISTINCT FROM v_base THEN
                RAISE EXCEPTION USING
                    ERRCODE = 'P0001',
                    MESSAGE = 'Yêu cầu hỏi giá đã được người khác lưu trên Cloud trước khi câu trả lời này được gửi lên.',
                    DETAIL = p_request_id::pg_catalog.text,
                    HINT = 'sourcing_request_version_moved';
            END IF;
        END IF;
    END IF;
    RETURN public.app_respond_sourcing_request_body(p_request_id, p_supplier_id, p_supplier_name, p_cost_price,
        p_vendor_quote_ref, p_vendor_quotes_json, p_suggested_sell_price, p_floor_price, p_lead_time,
        p_price_valid_until, p_public_note, p_status, p_update_catalog);
END
$$;
REVOKE ALL ON FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text,
                                                       text, text, text, boolean, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.respond_sourcing_request(bigint, bigint, text, bigint, text, text, bigint, bigint, text,
                                                          text, text, text, boolean, text) TO authenticated;
