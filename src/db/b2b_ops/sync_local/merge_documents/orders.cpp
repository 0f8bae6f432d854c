// Groups 3 and 4 of the document merge: the order groups of order_merge run
// inside the frame's transaction, linked to local rows through the frame's
// lookup tables, so the customers, quotations, catalog and suppliers are
// read once per merge.
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "utils/text.h"

namespace zarem::db {

OrderMergeLinks order_merge_links(const DocumentMatchTables& tables) {
    OrderMergeLinks links;
    links.quote = [&tables](std::optional<std::int64_t> cloud_quote_id,
                            std::string_view quote_code) -> std::optional<std::int64_t> {
        // An order the cloud links to a quotation names it by that id alone:
        // its code may be held here by another user's quotation.
        if (cloud_quote_id && *cloud_quote_id >= 1) return translate(tables.quote_by_cloud_id, cloud_quote_id);
        const std::string code = trim_text(quote_code);
        if (code.empty()) return std::nullopt;
        const auto it = tables.latest_quote_by_code.find(code);
        if (it == tables.latest_quote_by_code.end()) return std::nullopt;
        return it->second.local_id;
    };
    links.customer = [&tables](std::optional<std::int64_t> cloud_customer_id,
                               std::string_view customer_name) -> std::optional<std::int64_t> {
        if (auto hit = translate(tables.customer_by_cloud_id, cloud_customer_id)) return hit;
        return lookup(tables.customer_by_name, document_key(customer_name));
    };
    links.quote_item = [&tables](std::int64_t quote_id, std::string_view sku,
                                 std::string_view item_name) -> std::optional<std::int64_t> {
        const std::string sku_key = document_key(sku);
        if (!sku_key.empty()) {
            if (auto hit = lookup(tables.quote_item_by_sku, quote_line_key(quote_id, sku_key))) return hit;
        }
        return lookup(tables.quote_item_by_name, quote_line_key(quote_id, document_key(item_name)));
    };
    links.catalog_item = [&tables](std::optional<std::int64_t> cloud_catalog_item_id, std::string_view sku,
                                   std::string_view item_name) {
        return resolve_local_catalog_item_id(tables, cloud_catalog_item_id, sku, item_name);
    };
    links.supplier = [&tables](std::optional<std::int64_t> cloud_supplier_id) {
        return translate(tables.supplier_by_cloud_id, cloud_supplier_id);
    };
    return links;
}

Status merge_pulled_sales_order_group(DocumentMergeContext& ctx) {
    ctx.processed += ZTRY(merge_pulled_sales_orders(ctx.db, ctx.pulled.sales_orders, order_merge_links(ctx.tables),
                                                    ctx.restrict_to_sales, ctx.orders, &ctx.set_aside));
    return {};
}

Status merge_pulled_purchase_order_group(DocumentMergeContext& ctx) {
    const OrderMergeLinks links = order_merge_links(ctx.tables);
    ctx.processed +=
        ZTRY(merge_pulled_purchase_orders(ctx.db, ctx.pulled.purchase_orders, links, ctx.orders, &ctx.set_aside));
    ctx.processed +=
        ZTRY(merge_pulled_goods_receipts(ctx.db, ctx.pulled.goods_receipts, links, ctx.orders, &ctx.set_aside));
    return {};
}

}  // namespace zarem::db
