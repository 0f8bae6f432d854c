-- The procedures that take a list took one of any length, and worked through
-- it in one statement: 40,000 deletions kept a connection busy for 24
-- seconds, and a body of any size held the row locks of everything it
-- touched meanwhile. Each list argument now holds at most 5,000 elements;
-- a longer one is refused before anything is read or written, with the
-- count in the message. The program stays within it: deletions and catalog
-- items go in batches well below it, and one quotation's lines, one
-- voucher's allocations and one delivery request's lines are refused on the
-- machine before they are sent.
--
-- Each procedure keeps its body under a name of its own that no request
-- role may call; the procedure the program calls checks the list, then
-- runs that body.

CREATE OR REPLACE FUNCTION public.app_array_limit() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 5000 $$;
REVOKE ALL ON FUNCTION public.app_array_limit() FROM PUBLIC, anon, authenticated;

-- p_message is a format whose %1$s is the list's length and %2$s the limit.
CREATE OR REPLACE FUNCTION public.app_refuse_long_array(p_items jsonb, p_message text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_length integer;
BEGIN
    IF p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN
        RETURN;
    END IF;
    v_length := pg_catalog.jsonb_array_length(p_items);
    IF v_length > public.app_array_limit() THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = pg_catalog.format(p_message, v_length, public.app_array_limit());
    END IF;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_long_array(jsonb, text) FROM PUBLIC, anon, authenticated;

-- Deletions
ALTER FUNCTION public.apply_sync_tombstones(jsonb) RENAME TO app_apply_sync_tombstones_body;
REVOKE ALL ON FUNCTION public.app_apply_sync_tombstones_body(jsonb) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_tombstones,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s bản ghi đã xóa; lần này gửi %1$s.');
    RETURN public.app_apply_sync_tombstones_body(p_tombstones);
END
$$;
REVOKE ALL ON FUNCTION public.apply_sync_tombstones(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.apply_sync_tombstones(jsonb) TO authenticated;

-- Catalog items
ALTER FUNCTION public.upsert_catalog_items_metadata(jsonb) RENAME TO app_upsert_catalog_items_metadata_body;
REVOKE ALL ON FUNCTION public.app_upsert_catalog_items_metadata_body(jsonb) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.');
    RETURN public.app_upsert_catalog_items_metadata_body(p_items);
END
$$;
REVOKE ALL ON FUNCTION public.upsert_catalog_items_metadata(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.upsert_catalog_items_metadata(jsonb) TO authenticated;

-- Quotation lines
ALTER FUNCTION public.replace_quote_items(bigint, jsonb) RENAME TO app_replace_quote_items_body;
REVOKE ALL ON FUNCTION public.app_replace_quote_items_body(bigint, jsonb) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.replace_quote_items(p_quote_id bigint, p_items jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Một báo giá chỉ gửi được tối đa %2$s hạng mục lên Cloud; báo giá này có %1$s hạng mục.');
    RETURN public.app_replace_quote_items_body(p_quote_id, p_items);
END
$$;
REVOKE ALL ON FUNCTION public.replace_quote_items(bigint, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.replace_quote_items(bigint, jsonb) TO authenticated;

-- Voucher allocations
ALTER FUNCTION public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text,
                                                text, text, text, jsonb)
    RENAME TO app_record_payment_voucher_v2_body;
REVOKE ALL ON FUNCTION public.app_record_payment_voucher_v2_body(text, text, bigint, text, bigint, text, bigint, text,
                                                                 text, text, text, text, text, jsonb)
    FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.record_payment_voucher_v2(
    p_direction text,
    p_ref_type text,
    p_ref_id bigint,
    p_ref_code text DEFAULT '',
    p_partner_id bigint DEFAULT NULL,
    p_partner_name text DEFAULT '',
    p_amount bigint DEFAULT 0,
    p_payment_date text DEFAULT '',
    p_method text DEFAULT '',
    p_bank_ref text DEFAULT '',
    p_expense_category text DEFAULT '',
    p_note text DEFAULT '',
    p_event_id text DEFAULT NULL,
    p_allocations jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_allocations,
        'Một chứng từ thu/chi chỉ gửi được tối đa %2$s dòng phân bổ lên Cloud; chứng từ này có %1$s dòng.');
    RETURN public.app_record_payment_voucher_v2_body(
        p_direction, p_ref_type, p_ref_id, p_ref_code, p_partner_id, p_partner_name, p_amount, p_payment_date,
        p_method, p_bank_ref, p_expense_category, p_note, p_event_id, p_allocations);
END
$$;
REVOKE ALL ON FUNCTION
    public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text, text, text,
                                     text, jsonb)
    FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION
    public.record_payment_voucher_v2(text, text, bigint, text, bigint, text, bigint, text, text, text, text, text,
                                     text, jsonb)
    TO authenticated;

-- Delivery request lines
ALTER FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb)
    RENAME TO app_request_pending_dispatch_dn_body;
REVOKE ALL ON FUNCTION public.app_request_pending_dispatch_dn_body(text, bigint, text, text, text, jsonb)
    FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.request_pending_dispatch_dn_rpc(
    p_dn_code text,
    p_so_id bigint,
    p_delivery_date text DEFAULT '',
    p_receiver_name text DEFAULT '',
    p_note text DEFAULT '',
    p_lines jsonb DEFAULT '[]'::jsonb)
RETURNS json
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_lines,
        'Một yêu cầu xuất kho chỉ gửi được tối đa %2$s dòng hàng lên Cloud; yêu cầu này có %1$s dòng.');
    RETURN public.app_request_pending_dispatch_dn_body(
        p_dn_code, p_so_id, p_delivery_date, p_receiver_name, p_note, p_lines);
END
$$;
REVOKE ALL ON FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.request_pending_dispatch_dn_rpc(text, bigint, text, text, text, jsonb)
    TO authenticated;
