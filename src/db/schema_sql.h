/*
 * Holds the schema as constant SQL text and runs none of it; the order of execution is up to the
 * code that uses it. Settings come first, then base tables, base indexes, column upgrades with
 * their own indexes, and the final indexes last. IF NOT EXISTS looks at the name only, so editing
 * a CREATE here changes new files but not existing ones. The full-text tables store no text of
 * their own, so their triggers must hand the old values to 'delete' before inserting new ones. The
 * sourcing_requests rebuild is a strict sequence: new table, one of two copies, swap.
 */
#pragma once
// The database file format as SQL text, in one place. Both database files
// (Offline and Online) carry exactly this schema; other builds and the data
// file merge read files of this form, so names and declarations here are a
// file format: change them only together with an upgrade step.
//
// Every statement uses IF NOT EXISTS, so each group can run on every open.

namespace zarem::db::schema_sql {

// Connection settings, run before anything else on every open.
inline constexpr const char* kConnectionSettings = R"sql(
PRAGMA busy_timeout = 5000;
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
)sql";

// Base script, part one: the 22 tables, each searchable one followed by its
// external-content full-text table and the three triggers that keep it
// current. Columns that older files lack are added by the upgrade steps with
// the same declarations as here.
inline constexpr const char* kBaseTables = R"sql(
CREATE TABLE IF NOT EXISTS company_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    fax TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    bank_account TEXT NOT NULL DEFAULT '',
    bank_bin TEXT NOT NULL DEFAULT '',
    bank_account_no TEXT NOT NULL DEFAULT '',
    bank_account_holder TEXT NOT NULL DEFAULT '',
    logo_path TEXT NOT NULL DEFAULT '',
    quote_prefix TEXT NOT NULL DEFAULT 'BG-',
    so_prefix TEXT NOT NULL DEFAULT 'SO-',
    po_prefix TEXT NOT NULL DEFAULT 'PO-',
    dn_prefix TEXT NOT NULL DEFAULT 'DN-',
    rma_prefix TEXT NOT NULL DEFAULT 'RMA-',
    default_terms TEXT NOT NULL DEFAULT '',
    default_custom_columns TEXT NOT NULL DEFAULT '[]',
    export_accent_color TEXT NOT NULL DEFAULT '#0f172a',
    export_font_family TEXT NOT NULL DEFAULT 'Segoe UI',
    min_margin_pct REAL NOT NULL DEFAULT 0,
    sales_max_discount_pct REAL NOT NULL DEFAULT 0,
    default_reservation_hours INTEGER NOT NULL DEFAULT 72,
    credit_control_mode TEXT NOT NULL DEFAULT 'soft',
    bank_fee_tolerance_vnd INTEGER NOT NULL DEFAULT 50000,
    quote_qr_include_amount INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    name TEXT NOT NULL,
    company_name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    owner_sales_id TEXT NOT NULL DEFAULT '',
    owner_sales_name TEXT NOT NULL DEFAULT '',
    credit_limit INTEGER NOT NULL DEFAULT 0,
    payment_terms_days INTEGER NOT NULL DEFAULT 0,
    extra_contacts TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE VIRTUAL TABLE IF NOT EXISTS customers_fts USING fts5(
    name, company_name, tax_code, phone, email, address,
    content='customers',
    content_rowid='id'
);

CREATE TRIGGER IF NOT EXISTS customers_ai AFTER INSERT ON customers BEGIN
    INSERT INTO customers_fts(rowid, name, company_name, tax_code, phone, email, address)
    VALUES (new.id, new.name, new.company_name, new.tax_code, new.phone, new.email, new.address);
END;

CREATE TRIGGER IF NOT EXISTS customers_ad AFTER DELETE ON customers BEGIN
    INSERT INTO customers_fts(customers_fts, rowid, name, company_name, tax_code, phone, email, address)
    VALUES ('delete', old.id, old.name, old.company_name, old.tax_code, old.phone, old.email, old.address);
END;

CREATE TRIGGER IF NOT EXISTS customers_au AFTER UPDATE ON customers BEGIN
    INSERT INTO customers_fts(customers_fts, rowid, name, company_name, tax_code, phone, email, address)
    VALUES ('delete', old.id, old.name, old.company_name, old.tax_code, old.phone, old.email, old.address);
    INSERT INTO customers_fts(rowid, name, company_name, tax_code, phone, email, address)
    VALUES (new.id, new.name, new.company_name, new.tax_code, new.phone, new.email, new.address);
END;

CREATE TABLE IF NOT EXISTS media_assets (
    hash TEXT PRIMARY KEY,
    mime TEXT NOT NULL,
    width INTEGER NOT NULL DEFAULT 0,
    height INTEGER NOT NULL DEFAULT 0,
    data BLOB NOT NULL
);

CREATE TABLE IF NOT EXISTS catalog_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    sku TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT 'Cái',
    cost_price INTEGER NOT NULL DEFAULT 0,
    latest_sourcing_cost INTEGER NOT NULL DEFAULT 0,
    sell_price INTEGER NOT NULL DEFAULT 0,
    floor_price INTEGER NOT NULL DEFAULT 0,
    cost_updated_at TEXT NOT NULL DEFAULT '',
    stock_qty REAL NOT NULL DEFAULT 0,
    reserved_qty REAL NOT NULL DEFAULT 0,
    warranty_hold_qty REAL NOT NULL DEFAULT 0,
    min_stock_qty REAL NOT NULL DEFAULT 0,
    serial_tracked INTEGER NOT NULL DEFAULT 0,
    preferred_supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    bin_location TEXT NOT NULL DEFAULT '',
    custom_fields TEXT NOT NULL DEFAULT '{}',
    description TEXT NOT NULL DEFAULT '',
    image_hash TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE VIRTUAL TABLE IF NOT EXISTS catalog_fts USING fts5(
    sku, name, category, description, custom_fields,
    content='catalog_items',
    content_rowid='id'
);

CREATE TRIGGER IF NOT EXISTS catalog_items_ai AFTER INSERT ON catalog_items BEGIN
    INSERT INTO catalog_fts(rowid, sku, name, category, description, custom_fields)
    VALUES (new.id, new.sku, new.name, new.category, new.description, new.custom_fields);
END;

CREATE TRIGGER IF NOT EXISTS catalog_items_ad AFTER DELETE ON catalog_items BEGIN
    INSERT INTO catalog_fts(catalog_fts, rowid, sku, name, category, description, custom_fields)
    VALUES ('delete', old.id, old.sku, old.name, old.category, old.description, old.custom_fields);
END;

CREATE TRIGGER IF NOT EXISTS catalog_items_au AFTER UPDATE ON catalog_items BEGIN
    INSERT INTO catalog_fts(catalog_fts, rowid, sku, name, category, description, custom_fields)
    VALUES ('delete', old.id, old.sku, old.name, old.category, old.description, old.custom_fields);
    INSERT INTO catalog_fts(rowid, sku, name, category, description, custom_fields)
    VALUES (new.id, new.sku, new.name, new.category, new.description, new.custom_fields);
END;

CREATE TABLE IF NOT EXISTS quotes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    quote_code TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 1,
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    status TEXT NOT NULL DEFAULT 'draft',
    issue_date TEXT NOT NULL,
    valid_until TEXT NOT NULL DEFAULT '',
    discount_type TEXT NOT NULL DEFAULT 'percent',
    discount_value INTEGER NOT NULL DEFAULT 0,
    vat_percent INTEGER NOT NULL DEFAULT 10,
    subtotal INTEGER NOT NULL DEFAULT 0,
    total_amount INTEGER NOT NULL DEFAULT 0,
    column_config TEXT NOT NULL DEFAULT '[]',
    image_mode TEXT NOT NULL DEFAULT 'in_table',
    inventory_deducted INTEGER NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '',
    terms TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_by_name TEXT NOT NULL DEFAULT '',
    sender_name TEXT NOT NULL DEFAULT '',
    sender_email TEXT NOT NULL DEFAULT '',
    sender_phone TEXT NOT NULL DEFAULT '',
    response_deadline TEXT NOT NULL DEFAULT '',
    lost_reason TEXT NOT NULL DEFAULT '',
    approved_by TEXT NOT NULL DEFAULT '',
    approved_at TEXT NOT NULL DEFAULT '',
    internal_review_note TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT '',
    UNIQUE(quote_code, version)
);

CREATE TABLE IF NOT EXISTS quote_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
    sort_order INTEGER NOT NULL DEFAULT 0,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    quantity REAL NOT NULL DEFAULT 1,
    unit_price INTEGER NOT NULL DEFAULT 0,
    cost_price INTEGER NOT NULL DEFAULT 0,
    floor_price INTEGER NOT NULL DEFAULT 0,
    line_total INTEGER NOT NULL DEFAULT 0,
    vat_percent INTEGER NOT NULL DEFAULT 10,
    sourcing_status TEXT NOT NULL DEFAULT 'ready',
    price_valid_until TEXT NOT NULL DEFAULT '',
    image_hash TEXT NOT NULL DEFAULT '',
    custom_fields TEXT NOT NULL DEFAULT '{}',
    note TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS inventory_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    movement_type TEXT NOT NULL,
    qty_delta REAL NOT NULL,
    stock_after REAL NOT NULL,
    unit_cost INTEGER NOT NULL DEFAULT 0,
    reference_code TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    actor_email TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    event_id TEXT NOT NULL DEFAULT '',
    synced INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS deleted_records (
    entity_type TEXT NOT NULL,
    entity_key TEXT NOT NULL,
    deleted_at TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (entity_type, entity_key)
);

CREATE TABLE IF NOT EXISTS suppliers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    name TEXT NOT NULL,
    company_name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    payment_terms TEXT NOT NULL DEFAULT '',
    default_vat_percent INTEGER NOT NULL DEFAULT 10,
    brands_note TEXT NOT NULL DEFAULT '',
    bank_bin TEXT NOT NULL DEFAULT '',
    bank_account_no TEXT NOT NULL DEFAULT '',
    bank_account_holder TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE VIRTUAL TABLE IF NOT EXISTS suppliers_fts USING fts5(
    name, company_name, tax_code, phone, email, address, brands_note,
    content='suppliers',
    content_rowid='id'
);

CREATE TRIGGER IF NOT EXISTS suppliers_ai AFTER INSERT ON suppliers BEGIN
    INSERT INTO suppliers_fts(rowid, name, company_name, tax_code, phone, email, address, brands_note)
    VALUES (new.id, new.name, new.company_name, new.tax_code, new.phone, new.email, new.address, new.brands_note);
END;

CREATE TRIGGER IF NOT EXISTS suppliers_ad AFTER DELETE ON suppliers BEGIN
    INSERT INTO suppliers_fts(suppliers_fts, rowid, name, company_name, tax_code, phone, email, address, brands_note)
    VALUES ('delete', old.id, old.name, old.company_name, old.tax_code, old.phone, old.email, old.address, old.brands_note);
END;

CREATE TRIGGER IF NOT EXISTS suppliers_au AFTER UPDATE ON suppliers BEGIN
    INSERT INTO suppliers_fts(suppliers_fts, rowid, name, company_name, tax_code, phone, email, address, brands_note)
    VALUES ('delete', old.id, old.name, old.company_name, old.tax_code, old.phone, old.email, old.address, old.brands_note);
    INSERT INTO suppliers_fts(rowid, name, company_name, tax_code, phone, email, address, brands_note)
    VALUES (new.id, new.name, new.company_name, new.tax_code, new.phone, new.email, new.address, new.brands_note);
END;

CREATE TABLE IF NOT EXISTS sourcing_requests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    quote_id INTEGER REFERENCES quotes(id) ON DELETE CASCADE,
    quote_item_id INTEGER REFERENCES quote_items(id) ON DELETE SET NULL,
    quote_code TEXT NOT NULL DEFAULT '',
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    requested_qty REAL NOT NULL DEFAULT 1,
    needed_by TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'pending_sourcing',
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    cost_price INTEGER NOT NULL DEFAULT 0,
    vendor_quote_ref TEXT NOT NULL DEFAULT '',
    vendor_quotes_json TEXT NOT NULL DEFAULT '[]',
    suggested_sell_price INTEGER NOT NULL DEFAULT 0,
    floor_price INTEGER NOT NULL DEFAULT 0,
    lead_time TEXT NOT NULL DEFAULT '',
    price_valid_until TEXT NOT NULL DEFAULT '',
    public_note TEXT NOT NULL DEFAULT '',
    requested_by TEXT NOT NULL DEFAULT '',
    requested_by_id TEXT NOT NULL DEFAULT '',
    responded_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS sales_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    so_code TEXT NOT NULL UNIQUE,
    quote_id INTEGER REFERENCES quotes(id) ON DELETE SET NULL,
    quote_code TEXT NOT NULL DEFAULT '',
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    customer_name TEXT NOT NULL DEFAULT '',
    customer_po_no TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'confirmed',
    deposit_required INTEGER NOT NULL DEFAULT 0,
    deposit_paid INTEGER NOT NULL DEFAULT 0,
    deposit_status TEXT NOT NULL DEFAULT 'not_required',
    paid_amount INTEGER NOT NULL DEFAULT 0,
    credit_override_by TEXT NOT NULL DEFAULT '',
    credit_override_reason TEXT NOT NULL DEFAULT '',
    reservation_expires_at TEXT NOT NULL DEFAULT '',
    subtotal INTEGER NOT NULL DEFAULT 0,
    discount_amount INTEGER NOT NULL DEFAULT 0,
    vat_amount INTEGER NOT NULL DEFAULT 0,
    total_amount INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_by_name TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS sales_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    so_id INTEGER NOT NULL REFERENCES sales_orders(id) ON DELETE CASCADE,
    quote_item_id INTEGER REFERENCES quote_items(id) ON DELETE SET NULL,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    ordered_qty REAL NOT NULL DEFAULT 0,
    reserved_qty REAL NOT NULL DEFAULT 0,
    delivered_qty REAL NOT NULL DEFAULT 0,
    invoiced_qty REAL NOT NULL DEFAULT 0,
    unit_price INTEGER NOT NULL DEFAULT 0,
    net_unit_price INTEGER NOT NULL DEFAULT 0,
    estimated_cost_price INTEGER NOT NULL DEFAULT 0,
    vat_percent INTEGER NOT NULL DEFAULT 10,
    line_total INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    po_code TEXT NOT NULL UNIQUE,
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'ordered',
    order_date TEXT NOT NULL DEFAULT '',
    expected_date TEXT NOT NULL DEFAULT '',
    vendor_invoice_no TEXT NOT NULL DEFAULT '',
    total_amount INTEGER NOT NULL DEFAULT 0,
    ap_paid_amount INTEGER NOT NULL DEFAULT 0,
    ap_due_date TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS purchase_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sales_order_item_id INTEGER REFERENCES sales_order_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    ordered_qty REAL NOT NULL DEFAULT 0,
    received_qty REAL NOT NULL DEFAULT 0,
    rejected_qty REAL NOT NULL DEFAULT 0,
    unit_cost INTEGER NOT NULL DEFAULT 0,
    vat_percent INTEGER NOT NULL DEFAULT 0,
    line_total INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS delivery_notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    dn_code TEXT NOT NULL UNIQUE,
    so_id INTEGER NOT NULL REFERENCES sales_orders(id) ON DELETE CASCADE,
    so_code TEXT NOT NULL DEFAULT '',
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    customer_name TEXT NOT NULL DEFAULT '',
    delivery_date TEXT NOT NULL DEFAULT '',
    receiver_name TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'delivered',
    einvoice_no TEXT NOT NULL DEFAULT '',
    einvoice_date TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS delivery_note_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    dn_id INTEGER NOT NULL REFERENCES delivery_notes(id) ON DELETE CASCADE,
    so_item_id INTEGER NOT NULL REFERENCES sales_order_items(id) ON DELETE CASCADE,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    ordered_qty REAL NOT NULL DEFAULT 0,
    delivered_qty REAL NOT NULL DEFAULT 0,
    returned_qty REAL NOT NULL DEFAULT 0,
    actual_unit_cost INTEGER NOT NULL DEFAULT 0,
    serial_numbers TEXT NOT NULL DEFAULT '[]'
);

CREATE TABLE IF NOT EXISTS payment_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    direction TEXT NOT NULL,
    ref_type TEXT NOT NULL,
    ref_id INTEGER NOT NULL,
    ref_code TEXT NOT NULL DEFAULT '',
    partner_id INTEGER,
    partner_name TEXT NOT NULL DEFAULT '',
    amount INTEGER NOT NULL DEFAULT 0,
    payment_date TEXT NOT NULL DEFAULT '',
    method TEXT NOT NULL DEFAULT 'bank_transfer',
    bank_ref TEXT NOT NULL DEFAULT '',
    expense_category TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    confirmed_by TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'posted',
    void_reason TEXT NOT NULL DEFAULT '',
    voided_by TEXT NOT NULL DEFAULT '',
    voided_at TEXT NOT NULL DEFAULT '',
    synced INTEGER NOT NULL DEFAULT 1,
    event_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS rma_tickets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    rma_code TEXT NOT NULL UNIQUE,
    ticket_type TEXT NOT NULL,
    so_id INTEGER REFERENCES sales_orders(id) ON DELETE SET NULL,
    so_code TEXT NOT NULL DEFAULT '',
    dn_id INTEGER REFERENCES delivery_notes(id) ON DELETE SET NULL,
    dn_code TEXT NOT NULL DEFAULT '',
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    customer_name TEXT NOT NULL DEFAULT '',
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL DEFAULT '',
    serial_no TEXT NOT NULL DEFAULT '',
    qty REAL NOT NULL DEFAULT 1,
    swap_serial_no TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'received',
    credit_note_amount INTEGER NOT NULL DEFAULT 0,
    vendor_ap_credit_amount INTEGER NOT NULL DEFAULT 0,
    hold_released INTEGER NOT NULL DEFAULT 0,
    closure_outcome TEXT NOT NULL DEFAULT '',
    vendor_supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    vendor_sent_date TEXT NOT NULL DEFAULT '',
    vendor_tracking_note TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS rma_ticket_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    rma_id INTEGER NOT NULL REFERENCES rma_tickets(id) ON DELETE CASCADE,
    dn_item_id INTEGER,
    catalog_item_id INTEGER,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT '',
    qty REAL NOT NULL DEFAULT 0,
    condition TEXT NOT NULL DEFAULT 'good',
    unit_refund_price INTEGER NOT NULL DEFAULT 0,
    serial_text TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS payment_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    payment_id INTEGER NOT NULL REFERENCES payment_records(id) ON DELETE CASCADE,
    ref_type TEXT NOT NULL,
    ref_id INTEGER NOT NULL,
    allocated_amount INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS app_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS goods_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    grn_code TEXT NOT NULL UNIQUE,
    po_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    po_code TEXT NOT NULL DEFAULT '',
    supplier_name TEXT NOT NULL DEFAULT '',
    receipt_date TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    received_by TEXT NOT NULL DEFAULT '',
    lines_json TEXT NOT NULL DEFAULT '[]',
    total_received_qty REAL NOT NULL DEFAULT 0,
    total_rejected_qty REAL NOT NULL DEFAULT 0,
    total_received_value INTEGER NOT NULL DEFAULT 0,
    landed_cost INTEGER NOT NULL DEFAULT 0,
    batch_code TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
)sql";

// Base script, part two: the 41 indexes whose columns every file has.
inline constexpr const char* kBaseIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_quotes_customer ON quotes(customer_id);
CREATE INDEX IF NOT EXISTS idx_goods_receipts_po ON goods_receipts(po_id);
CREATE INDEX IF NOT EXISTS idx_quote_items_quote ON quote_items(quote_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_item ON inventory_movements(catalog_item_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_suppliers_cloud_id ON suppliers(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS idx_sourcing_requests_cloud_id ON sourcing_requests(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_quote ON sourcing_requests(quote_id);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_quote_item ON sourcing_requests(quote_item_id);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_catalog_supplier ON sourcing_requests(catalog_item_id, supplier_id, updated_at);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_status ON sourcing_requests(status);
CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_orders_cloud_id ON sales_orders(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_sales_orders_quote ON sales_orders(quote_id);
CREATE INDEX IF NOT EXISTS idx_sales_orders_customer ON sales_orders(customer_id);
CREATE INDEX IF NOT EXISTS idx_sales_orders_status ON sales_orders(status);
CREATE INDEX IF NOT EXISTS idx_so_items_so ON sales_order_items(so_id);
CREATE INDEX IF NOT EXISTS idx_so_items_catalog ON sales_order_items(catalog_item_id);
CREATE INDEX IF NOT EXISTS idx_so_items_quote_item ON sales_order_items(quote_item_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_purchase_orders_cloud_id ON purchase_orders(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier ON purchase_orders(supplier_id);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status ON purchase_orders(status);
CREATE INDEX IF NOT EXISTS idx_po_items_po ON purchase_order_items(po_id);
CREATE INDEX IF NOT EXISTS idx_po_items_catalog ON purchase_order_items(catalog_item_id);
CREATE INDEX IF NOT EXISTS idx_po_items_so_item ON purchase_order_items(sales_order_item_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_delivery_notes_cloud_id ON delivery_notes(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_delivery_notes_so ON delivery_notes(so_id);
CREATE INDEX IF NOT EXISTS idx_delivery_notes_customer ON delivery_notes(customer_id);
CREATE INDEX IF NOT EXISTS idx_delivery_notes_status ON delivery_notes(status);
CREATE INDEX IF NOT EXISTS idx_dn_items_dn ON delivery_note_items(dn_id);
CREATE INDEX IF NOT EXISTS idx_dn_items_so_item ON delivery_note_items(so_item_id);
CREATE INDEX IF NOT EXISTS idx_dn_items_catalog ON delivery_note_items(catalog_item_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_payment_records_cloud_id ON payment_records(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS idx_payment_records_event_id ON payment_records(event_id) WHERE event_id <> '';
CREATE INDEX IF NOT EXISTS idx_payment_records_ref ON payment_records(ref_type, ref_id);
CREATE INDEX IF NOT EXISTS idx_payment_records_partner ON payment_records(direction, partner_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_rma_tickets_cloud_id ON rma_tickets(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_rma_tickets_so ON rma_tickets(so_id);
CREATE INDEX IF NOT EXISTS idx_rma_tickets_dn ON rma_tickets(dn_id);
CREATE INDEX IF NOT EXISTS idx_rma_tickets_customer ON rma_tickets(customer_id);
CREATE INDEX IF NOT EXISTS idx_rma_tickets_supplier ON rma_tickets(supplier_id);
CREATE INDEX IF NOT EXISTS idx_rma_tickets_catalog ON rma_tickets(catalog_item_id);
CREATE INDEX IF NOT EXISTS idx_rma_tickets_serial ON rma_tickets(serial_no);
)sql";

// Indexes created by upgrade steps, right after the column they cover.
inline constexpr const char* kIndexCustomersCloudId =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_customers_cloud_id ON customers(cloud_id) WHERE cloud_id IS NOT NULL;";
// Not unique, unlike the index on payment_records(event_id), so the database itself does not stop
// two movements from carrying the same event_id; code that needs one movement per event has to
// look first. Making it unique without a condition would fail on ordinary data, because event_id
// defaults to '' and two such rows would already collide. The payment index avoids that with WHERE
// event_id <> ''. The statement must follow the step that adds event_id: CREATE TABLE IF NOT
// EXISTS leaves an existing table's columns alone, and indexing a missing column is an error.
inline constexpr const char* kIndexInventoryMovementsEventId =
    "CREATE INDEX IF NOT EXISTS idx_inventory_movements_event_id ON inventory_movements(event_id);";
// Serves lookups from a catalog item to the quote lines that use it, which idx_quote_items_quote
// cannot do because it starts with quote_id. It also matters on deletion: catalog_item_id is
// declared ON DELETE SET NULL, so with foreign keys on, removing one catalog item makes SQLite
// search quote_items for its children, and without this index that search reads the whole table
// for each deleted item. Lines with a NULL catalog_item_id are indexed too, since there is no
// WHERE clause.
inline constexpr const char* kIndexQuoteItemsCatalog =
    "CREATE INDEX IF NOT EXISTS idx_quote_items_catalog ON quote_items(catalog_item_id);";
// Lets one cloud_id belong to at most one local quote: a second row with cloud_id 7 is refused,
// while rows still at NULL can be as many as needed. The WHERE clause keeps those NULL rows out of
// the index, and a lookup by `cloud_id = ?` can still use it because equality implies not NULL. An
// upsert that names cloud_id as its conflict target must repeat the same WHERE, or SQLite finds no
// matching constraint. Creating the index fails on a file that already holds the same cloud_id
// twice, so duplicates have to be settled before this runs.
inline constexpr const char* kIndexQuotesCloudId =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_quotes_cloud_id ON quotes(cloud_id) WHERE cloud_id IS NOT NULL;";
// The same index, by name and definition, is created again in kSourcingRequestsSwap, because
// dropping the old table during the rebuild drops its indexes with it. Whichever statement runs
// second finds the name taken and does nothing, so a change to the definition must be made in both
// places, and a file that already has the index keeps the former one unless it is dropped first.
// It stays out of kBaseIndexes because an older sourcing_requests may lack requested_by_id, and
// the script would then stop at this statement.
inline constexpr const char* kIndexSourcingRequestsRequestedById =
    "CREATE INDEX IF NOT EXISTS idx_sourcing_requests_requested_by_id ON sourcing_requests(requested_by_id);";

// Final index script: 24 indexes run after every upgrade, since several of
// them cover columns that the upgrades add to older files.
// A synchronised row's own changes the cloud has not acknowledged yet:
// counted up by every local write, acknowledged by the count the push sent.
inline constexpr const char* kRowChangesTable = R"sql(
CREATE TABLE IF NOT EXISTS row_changes (
    tbl TEXT NOT NULL,
    row_id INTEGER NOT NULL,
    local_rev INTEGER NOT NULL DEFAULT 0,
    acked_rev INTEGER NOT NULL DEFAULT 0,
    base_at TEXT NOT NULL DEFAULT '',
    base_values TEXT NOT NULL DEFAULT '{}',
    PRIMARY KEY (tbl, row_id)
);
)sql";

// SQLite uses an expression or partial index only when the query repeats the expression or implies
// the condition, so queries and these texts must change together. LOWER(TRIM(sku)) gives ' AB-1 '
// and 'ab-1' one key; the built-in LOWER folds ASCII letters only. idx_so_items_waiting holds
// lines with quantity still uncovered: ordered 10, reserved 4, delivered 5 leaves 1 and is
// indexed; delivered 6 leaves 0 and is not. The 1e-9 absorbs REAL rounding: 0.8 - 0.1 - 0.7 leaves
// about 1.1e-16, which `> 0` would count as waiting. The unique indexes fail on files already
// holding duplicate cloud ids.
inline constexpr const char* kFinalIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_quotes_created_by_id ON quotes(created_by_id);
CREATE INDEX IF NOT EXISTS idx_quotes_status ON quotes(status);
CREATE INDEX IF NOT EXISTS idx_sales_orders_deposit ON sales_orders(deposit_required) WHERE deposit_required > 0;
CREATE INDEX IF NOT EXISTS idx_sales_orders_created_by_id ON sales_orders(created_by_id);
CREATE INDEX IF NOT EXISTS idx_so_items_unlinked_sku ON sales_order_items(LOWER(TRIM(sku))) WHERE catalog_item_id IS NULL;
CREATE INDEX IF NOT EXISTS idx_so_items_waiting ON sales_order_items(catalog_item_id) WHERE (ordered_qty - reserved_qty - delivered_qty) > 1e-9;
CREATE INDEX IF NOT EXISTS idx_payment_records_dir_date ON payment_records(direction, payment_date);
CREATE INDEX IF NOT EXISTS idx_delivery_notes_status_einv ON delivery_notes(status, einvoice_no);
CREATE INDEX IF NOT EXISTS idx_inv_movements_created_at ON inventory_movements(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_created_at ON inventory_movements(created_at DESC, movement_type);
CREATE INDEX IF NOT EXISTS idx_inv_movements_synced ON inventory_movements(synced);
CREATE INDEX IF NOT EXISTS idx_inv_movements_cloud_id ON inventory_movements(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_catalog_items_preferred_supplier ON catalog_items(preferred_supplier_id);
CREATE INDEX IF NOT EXISTS idx_catalog_items_sku_ci ON catalog_items(LOWER(TRIM(sku)));
CREATE UNIQUE INDEX IF NOT EXISTS idx_catalog_items_cloud_id ON catalog_items(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_rma_tickets_vendor_supplier ON rma_tickets(vendor_supplier_id);
CREATE INDEX IF NOT EXISTS idx_rma_ticket_items_rma ON rma_ticket_items(rma_id);
CREATE INDEX IF NOT EXISTS idx_rma_ticket_items_catalog ON rma_ticket_items(catalog_item_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_rma_ticket_items_cloud_id ON rma_ticket_items(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_payment_allocations_payment ON payment_allocations(payment_id);
CREATE INDEX IF NOT EXISTS idx_payment_allocations_ref ON payment_allocations(ref_type, ref_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_payment_allocations_cloud_id ON payment_allocations(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS idx_goods_receipts_cloud_id ON goods_receipts(cloud_id) WHERE cloud_id IS NOT NULL;
-- A pulled deletion finds the one stored under any letter case of its key;
-- without this each lookup read every stored deletion.
CREATE INDEX IF NOT EXISTS idx_deleted_records_folded ON deleted_records(LOWER(entity_type), LOWER(entity_key));
)sql";

// Rebuild of a sourcing_requests table whose quote_id is still NOT NULL
// (requests without a quotation came later). The new table has exactly the
// columns and declarations of sourcing_requests above.
inline constexpr const char* kSourcingRequestsNewTable = R"sql(
DROP TABLE IF EXISTS sourcing_requests_new;
CREATE TABLE sourcing_requests_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    quote_id INTEGER REFERENCES quotes(id) ON DELETE CASCADE,
    quote_item_id INTEGER REFERENCES quote_items(id) ON DELETE SET NULL,
    quote_code TEXT NOT NULL DEFAULT '',
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    requested_qty REAL NOT NULL DEFAULT 1,
    needed_by TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'pending_sourcing',
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    cost_price INTEGER NOT NULL DEFAULT 0,
    vendor_quote_ref TEXT NOT NULL DEFAULT '',
    vendor_quotes_json TEXT NOT NULL DEFAULT '[]',
    suggested_sell_price INTEGER NOT NULL DEFAULT 0,
    floor_price INTEGER NOT NULL DEFAULT 0,
    lead_time TEXT NOT NULL DEFAULT '',
    price_valid_until TEXT NOT NULL DEFAULT '',
    public_note TEXT NOT NULL DEFAULT '',
    requested_by TEXT NOT NULL DEFAULT '',
    requested_by_id TEXT NOT NULL DEFAULT '',
    responded_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
)sql";

// Row copy into the rebuilt table. The old table may predate requested_by_id;
// the literal '' stands in for it then.
inline constexpr const char* kSourcingRequestsCopyWithRequester = R"sql(
INSERT INTO sourcing_requests_new (id, cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, requested_by, requested_by_id, responded_by, created_at, updated_at)
SELECT id, cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, requested_by, requested_by_id, responded_by, created_at, updated_at FROM sourcing_requests;
)sql";
// INSERT ... SELECT pairs columns by position, so the '' must stay 24th of the 27 values, where
// requested_by_id stands in the target list; moving one name in only one list would put values
// under the wrong columns. The choice between the two copies depends on the old table: this one
// would blank the requester ids of a table that has them, and the other fails with an unknown
// column on a table that does not. Ids are copied as they are, so rows keep their identity. The
// copy must finish before the swap, which drops the old table and its rows.
inline constexpr const char* kSourcingRequestsCopyWithoutRequester = R"sql(
INSERT INTO sourcing_requests_new (id, cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, requested_by, requested_by_id, responded_by, created_at, updated_at)
SELECT id, cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, requested_by, '', responded_by, created_at, updated_at FROM sourcing_requests;
)sql";

// Swap in the rebuilt table and give it back its six indexes.
inline constexpr const char* kSourcingRequestsSwap = R"sql(
DROP TABLE sourcing_requests;
ALTER TABLE sourcing_requests_new RENAME TO sourcing_requests;
CREATE UNIQUE INDEX IF NOT EXISTS idx_sourcing_requests_cloud_id ON sourcing_requests(cloud_id) WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_quote ON sourcing_requests(quote_id);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_quote_item ON sourcing_requests(quote_item_id);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_catalog_supplier ON sourcing_requests(catalog_item_id, supplier_id, updated_at);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_status ON sourcing_requests(status);
CREATE INDEX IF NOT EXISTS idx_sourcing_requests_requested_by_id ON sourcing_requests(requested_by_id);
)sql";

}  // namespace zarem::db::schema_sql
