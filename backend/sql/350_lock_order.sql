-- Two calls writing the same rows in opposite orders deadlocked: a voucher
-- allocating to SO1 then SO2 beside one allocating to SO2 then SO1 (each
-- allocation is its own statement and recomputes its order's paid amount,
-- so each call held one order while it waited for the other), and two
-- catalog batches or two deletion batches listing the same rows in opposite
-- orders. PostgreSQL then ends one of the calls (40P01) and the
-- installation's whole synchronisation run fails with it.
--
-- Each procedure now takes its rows in one fixed order, whatever order the
-- request lists them in, so a second call waits for the first instead of
-- failing: a voucher locks every order it touches by id (sales orders,
-- then purchase orders) before it writes anything; a catalog batch works
-- through its items by folded SKU; a deletion batch through its rows by
-- kind and key. The checks on the list (its length, its numbers) still see
-- the request's own order, so their messages name the element as sent.

-- The items by folded SKU, ties (one SKU twice) kept in the request's order
-- so the last copy still wins; an element that is not an object sorts as a
-- blank SKU and is refused by the body as before.
CREATE OR REPLACE FUNCTION public.app_catalog_items_in_sku_order(p_items jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_items IS NULL OR pg_catalog.jsonb_typeof(p_items) <> 'array' THEN p_items
           ELSE (SELECT coalesce(pg_catalog.jsonb_agg(t.e ORDER BY
                            pg_catalog.lower(pg_catalog.btrim(CASE WHEN pg_catalog.jsonb_typeof(t.e) = 'object'
                                                                   THEN coalesce(t.e ->> 'sku', '') ELSE '' END)),
                            t.o), '[]'::pg_catalog.jsonb)
                   FROM pg_catalog.jsonb_array_elements(p_items) WITH ORDINALITY AS t(e, o)) END
$$;
REVOKE ALL ON FUNCTION public.app_catalog_items_in_sku_order(jsonb) FROM PUBLIC, anon, authenticated;

-- The deletions by kind, then by the row they remove (a customer by its
-- cloud id, others by the folded key), then by the key as written.
CREATE OR REPLACE FUNCTION public.app_tombstones_in_key_order(p_tombstones jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_tombstones IS NULL OR pg_catalog.jsonb_typeof(p_tombstones) <> 'array' THEN p_tombstones
           ELSE (SELECT coalesce(pg_catalog.jsonb_agg(k.e ORDER BY k.kind, k.customer NULLS LAST, k.folded, k.key, k.o),
                                 '[]'::pg_catalog.jsonb)
                   FROM (SELECT t.e, t.o,
                                pg_catalog.lower(pg_catalog.btrim(coalesce(x.kind, ''))) AS kind,
                                pg_catalog.btrim(coalesce(x.key, '')) AS key,
                                pg_catalog.lower(pg_catalog.btrim(coalesce(x.key, ''))) AS folded,
                                CASE WHEN x.key ~ '^\s*cloud:\s*-?[0-9]{1,18}\s*$'
                                     THEN pg_catalog.btrim(pg_catalog.substr(pg_catalog.btrim(x.key), 7))::numeric
                                END AS customer
                           FROM pg_catalog.jsonb_array_elements(p_tombstones) WITH ORDINALITY AS t(e, o)
                           CROSS JOIN LATERAL (
                               SELECT CASE WHEN pg_catalog.jsonb_typeof(t.e) = 'object' THEN t.e ->> 'entity_type' END,
                                      CASE WHEN pg_catalog.jsonb_typeof(t.e) = 'object' THEN t.e ->> 'entity_key' END
                           ) AS x(kind, key)) AS k) END
$$;
REVOKE ALL ON FUNCTION public.app_tombstones_in_key_order(jsonb) FROM PUBLIC, anon, authenticated;

-- Every order a voucher call may recompute, locked by id as the recompute
-- locks it (its paid amount is not a key): the order the voucher names and
-- each order of its allocations. Ids that are not numbers are left to the
-- body, which refuses them.
CREATE OR REPLACE FUNCTION public.app_lock_voucher_orders(p_ref_type text, p_ref_id bigint, p_allocations jsonb)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_so bigint[] := '{}';
    v_po bigint[] := '{}';
    v_type pg_catalog.text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_ref_type, '')));
BEGIN
    IF v_type = 'so' AND p_ref_id IS NOT NULL THEN
        v_so := v_so || p_ref_id;
    ELSIF v_type = 'po' AND p_ref_id IS NOT NULL THEN
        v_po := v_po || p_ref_id;
    END IF;
    IF p_allocations IS NOT NULL AND pg_catalog.jsonb_typeof(p_allocations) = 'array' THEN
        SELECT v_so || coalesce(pg_catalog.array_agg(x.id) FILTER (WHERE x.kind = 'so'), '{}'),
               v_po || coalesce(pg_catalog.array_agg(x.id) FILTER (WHERE x.kind = 'po'), '{}')
          INTO v_so, v_po
          FROM (SELECT pg_catalog.lower(pg_catalog.btrim(coalesce(e ->> 'ref_type', ''))) AS kind,
                       pg_catalog.btrim(e ->> 'ref_id')::bigint AS id
                  FROM pg_catalog.jsonb_array_elements(p_allocations) AS e
                 WHERE pg_catalog.jsonb_typeof(e) = 'object'
                   AND pg_catalog.btrim(coalesce(e ->> 'ref_id', '')) ~ '^[0-9]{1,18}$') AS x
         WHERE x.kind IN ('so', 'po');
    END IF;
    PERFORM 1 FROM public.sales_orders so WHERE so.id = ANY (v_so) ORDER BY so.id FOR NO KEY UPDATE;
    PERFORM 1 FROM public.purchase_orders po WHERE po.id = ANY (v_po) ORDER BY po.id FOR NO KEY UPDATE;
END
$$;
REVOKE ALL ON FUNCTION public.app_lock_voucher_orders(text, bigint, jsonb) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_tombstones,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s bản ghi đã xóa; lần này gửi %1$s.', 1000);
    RETURN public.app_apply_sync_tombstones_body(public.app_tombstones_in_key_order(p_tombstones));
END
$$;

CREATE OR REPLACE FUNCTION public.upsert_catalog_items_metadata(p_items jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_items,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s vật tư lên Cloud; lần này gửi %1$s.', 1000);
    PERFORM public.app_refuse_non_finite(p_items, ARRAY['stock_qty', 'min_stock_qty']);
    RETURN public.app_upsert_catalog_items_metadata_body(public.app_catalog_items_in_sku_order(p_items));
END
$$;

-- The role is judged first, as the body does, so a caller that may not
-- write vouchers locks no order either.
CREATE OR REPLACE FUNCTION public.record_payment_voucher_v2(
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
        'Một chứng từ thu/chi chỉ gửi được tối đa %2$s dòng phân bổ lên Cloud; chứng từ này có %1$s dòng.', 200);
    IF coalesce(public.app_role(), '') IN ('admin', 'manager', 'accountant') THEN
        PERFORM public.app_lock_voucher_orders(p_ref_type, p_ref_id, p_allocations);
    END IF;
    RETURN public.app_record_payment_voucher_v2_body(
        p_direction, p_ref_type, p_ref_id, p_ref_code, p_partner_id, p_partner_name, p_amount, p_payment_date,
        p_method, p_bank_ref, p_expense_category, p_note, p_event_id, p_allocations);
END
$$;
