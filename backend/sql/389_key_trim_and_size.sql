-- Two smaller faults of the keys a request sends:
--
-- * A deletion's key was trimmed of ASCII spaces only: "BG-T1\u00a0:1"
--   deleted nothing and was stored padded, a second record of a deletion
--   the machines hold as "BG-T1:1". A deletion's kind and key are now
--   trimmed of the program's blanks as a document code is (346), a
--   quotation's code and version each on their side of the last colon.
-- * A code of about 2,700 bytes was refused with the index's own error
--   ("index row size exceeds maximum"), a 500 to the caller. Every text that
--   a unique index holds (the document codes, the item SKUs, an order line's
--   SKU, a deletion's key) is now refused past 2,000 bytes, after its trim,
--   with the column, the table and the size (23514). The program makes no
--   code near that size; its own codes are a few dozen characters.

CREATE OR REPLACE FUNCTION public.app_refuse_long_keys() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW);
    v_column pg_catalog.text;
    v_size integer;
BEGIN
    FOREACH v_column IN ARRAY TG_ARGV LOOP
        v_size := pg_catalog.octet_length(v_row ->> v_column);
        IF v_size > 2000 THEN
            RAISE EXCEPTION USING ERRCODE = '23514',
                MESSAGE = pg_catalog.format('Mã ở cột %s (bảng %s) dài %s byte, vượt quá giới hạn 2000 byte.',
                                            v_column, TG_TABLE_NAME, v_size),
                COLUMN = v_column, TABLE = TG_TABLE_NAME;
        END IF;
    END LOOP;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public.app_refuse_long_keys() FROM PUBLIC, anon, authenticated;

-- After the code's trim (zarem_00_trim_code), before everything else.
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.quotes
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('quote_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.sales_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('so_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.purchase_orders
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('po_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.delivery_notes
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('dn_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.rma_tickets
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('rma_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.goods_receipts
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('grn_code');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.catalog_items
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('sku');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.sales_order_items
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('sku');
CREATE TRIGGER zarem_00_trim_code_size BEFORE INSERT OR UPDATE ON public.deleted_records
    FOR EACH ROW EXECUTE FUNCTION public.app_refuse_long_keys('entity_type', 'entity_key');

-- A deletion list with each kind and key trimmed as codes are; elements
-- that are not objects, and values that are not texts, pass as sent.
CREATE OR REPLACE FUNCTION public.app_tombstones_trimmed(p_tombstones jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_tombstones IS NULL OR pg_catalog.jsonb_typeof(p_tombstones) <> 'array' THEN p_tombstones
           ELSE (SELECT coalesce(pg_catalog.jsonb_agg(
                     CASE WHEN pg_catalog.jsonb_typeof(t.e) <> 'object' THEN t.e
                          ELSE t.e
                               || CASE WHEN pg_catalog.jsonb_typeof(t.e -> 'entity_type') = 'string'
                                       THEN pg_catalog.jsonb_build_object('entity_type', x.kind) ELSE '{}' END
                               || CASE WHEN pg_catalog.jsonb_typeof(t.e -> 'entity_key') = 'string'
                                       THEN pg_catalog.jsonb_build_object('entity_key',
                                            CASE WHEN pg_catalog.lower(x.kind) = 'quote' AND pg_catalog.strpos(x.key, ':') > 0
                                                 THEN public.app_trim_blanks(pg_catalog.left(x.key, x.colon - 1)) || ':'
                                                      || public.app_trim_blanks(pg_catalog.substr(x.key, x.colon + 1))
                                                 ELSE x.key END)
                                       ELSE '{}' END
                     END ORDER BY t.o), '[]'::pg_catalog.jsonb)
                   FROM pg_catalog.jsonb_array_elements(p_tombstones) WITH ORDINALITY AS t (e, o)
                  CROSS JOIN LATERAL (
                      SELECT public.app_trim_blanks(t.e ->> 'entity_type') AS kind,
                             public.app_trim_blanks(t.e ->> 'entity_key') AS key) AS k0
                  CROSS JOIN LATERAL (
                      SELECT k0.kind, k0.key,
                             pg_catalog.length(k0.key) - pg_catalog.strpos(pg_catalog.reverse(k0.key), ':') + 1 AS colon) AS x)
           END
$$;
REVOKE ALL ON FUNCTION public.app_tombstones_trimmed(jsonb) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.apply_sync_tombstones(p_tombstones jsonb DEFAULT '[]'::jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM public.app_require_active();
    PERFORM public.app_refuse_long_array(p_tombstones,
        'Mỗi lần đồng bộ chỉ gửi được tối đa %2$s bản ghi đã xóa; lần này gửi %1$s.', 1000);
    RETURN public.app_apply_sync_tombstones_body(
        public.app_tombstones_in_key_order(public.app_tombstones_trimmed(p_tombstones)));
END
$$;
