// Nothing a Sales account reads holds a cost: distinctive costs are seeded
// on every table that keeps one, then every function Sales may execute is
// called with ordinary and boundary inputs, and every relation and column
// it may select is read. No answer, error text or readable value may hold
// a seeded cost (in any of the forms money is written), a margin or a
// cost-based reason, nor a non-zero value under a cost's or a margin's name.
// The functions come from the catalog (pg_proc, EXECUTE for authenticated)
// and the relations too (SELECT for authenticated, column by column): a
// function the table below does not know, or an argument type the inputs
// below cannot make, fails the scan.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
after(async () => {
  await s.p.drop();
});

// The seeded costs: each distinct, none a figure any other row holds.
const COSTS = {
  catalog: 1234567,
  sourcingOnly: 2345671,
  sourcingLatest: 3456712,
  movement: 4567123,
  answered: 5671234,
  delivered: 6712345,
  purchased: 7123456,
  landed: 8123457,
};
const forms = (n) => [
  String(n),
  n.toLocaleString('de-DE'),
  n.toLocaleString('en-US'),
  n.toLocaleString('fr-FR').replace(/\s/g, ' '),
];
const COST_FORMS = Object.values(COSTS).flatMap(forms);
// Reasons derived from a cost, folded (accents and case ignored).
const fold = (t) =>
  t
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[đĐ]/g, 'd')
    .toLowerCase()
    .replace(/\s+/g, ' ');
const COST_REASONS = ['bien loi nhuan gop (', 'chua co gia von', 'gia von:', 'margin_pct', 'gross_profit'];
// Names of values that are a cost, a margin or a profit.
const COST_NAME = /cost|margin|profit/i;
// Values under such a name Sales may read, and why.
const NAMED_BUT_NOT_A_COST = {
  min_margin_pct: "the company's policy threshold, set by a Manager and not derived from any cost",
};

// What is wrong with one value Sales read, or null.
const leak = (where, value) => {
  const text = typeof value === 'string' ? value : JSON.stringify(value ?? null);
  const found = COST_FORMS.find((f) => text.includes(f));
  if (found) return `${where}: holds the cost ${found}: ${text.slice(0, 300)}`;
  const folded = fold(text);
  const reason = COST_REASONS.find((r) => folded.includes(r));
  if (reason) return `${where}: holds a cost-based reason (${reason}): ${text.slice(0, 300)}`;
  return null;
};
// The same over an object's keys and values, nested.
const leaksIn = (where, value, out) => {
  if (value === null || value === undefined) return;
  if (Array.isArray(value)) {
    value.forEach((v, i) => leaksIn(`${where}[${i}]`, v, out));
    return;
  }
  if (typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) {
      if (COST_NAME.test(k) && !(k in NAMED_BUT_NOT_A_COST)) {
        const blank = v === null || v === 0 || v === '0' || v === '' || v === false || Number(v) === 0;
        if (!blank) out.push(`${where}.${k}: a cost's name with the value ${JSON.stringify(v).slice(0, 100)}`);
      }
      leaksIn(`${where}.${k}`, v, out);
    }
    return;
  }
  if (typeof value === 'string' && /^\s*[[{]/.test(value)) {
    try {
      leaksIn(where, JSON.parse(value), out);
      return;
    } catch {
      // not JSON: read as text
    }
  }
  const l = leak(where, value);
  if (l) out.push(l);
};

const one = async (text, params) => (await s.p.sql(text, params))[0];
const seed = {};

before(async () => {
  s = await scenario();
  const { u, r } = s;
  await s.p.sql('UPDATE public.company_settings SET min_margin_pct = 15, sales_max_discount_pct = 10');
  seed.item = (
    await one(
      `INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost, sell_price, stock_qty)
       VALUES ('SCAN-1', 'Máy quét', $1, $2, 1300000, 50) RETURNING id`,
      [COSTS.catalog, COSTS.sourcingLatest],
    )
  ).id;
  seed.bare = (
    await one(
      `INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost, sell_price, stock_qty)
       VALUES ('SCAN-2', 'Đầu đọc', 0, $1, 2500000, 5) RETURNING id`,
      [COSTS.sourcingOnly],
    )
  ).id;
  seed.none = (
    await one(`INSERT INTO public.catalog_items (sku, name, sell_price) VALUES ('SCAN-3', 'Cáp', 100000) RETURNING id`)
  ).id;
  // A Sales user's own quotation: its lines take the catalog's costs.
  seed.quote = (
    await s.p.q(u.sales, `INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-SCAN', $1) RETURNING id`, [u.sales])
  )[0].id;
  await s.p.q(u.sales, 'SELECT public.replace_quote_items($1, $2::jsonb)', [
    seed.quote,
    JSON.stringify([
      { catalog_item_id: seed.item, sku: 'SCAN-1', item_name: 'Máy quét', quantity: 1, unit_price: 1300000 },
      { catalog_item_id: seed.bare, sku: 'SCAN-2', item_name: 'Đầu đọc', quantity: 1, unit_price: 2500000 },
      { catalog_item_id: seed.none, sku: 'SCAN-3', item_name: 'Cáp', quantity: 1, unit_price: 100000 },
    ]),
  ]);
  seed.quoteItem = (await one('SELECT id FROM public.quote_items WHERE quote_id = $1 ORDER BY id LIMIT 1', [seed.quote])).id;
  await s.p.q(u.sales, 'SELECT public.submit_or_approve_quote($1, $2, $3)', [seed.quote, 'submit', '']);
  // A second draft, still a draft, for the calls that submit.
  seed.draft = (
    await s.p.q(u.sales, `INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-SCAN-2', $1) RETURNING id`, [u.sales])
  )[0].id;
  await s.p.q(u.sales, 'SELECT public.replace_quote_items($1, $2::jsonb)', [
    seed.draft,
    JSON.stringify([{ catalog_item_id: seed.item, sku: 'SCAN-1', item_name: 'Máy quét', quantity: 2, unit_price: 1250000 }]),
  ]);
  // Its order, lines costed from the catalog.
  seed.order = (
    await s.p.q(u.sales, `INSERT INTO public.sales_orders (so_code, created_by, quote_id) VALUES ('SO-SCAN', $1, $2) RETURNING id`, [
      u.sales,
      seed.quote,
    ])
  )[0].id;
  await s.p.q(u.sales, `INSERT INTO public.sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, unit_price)
                        VALUES ($1, $2, 'SCAN-1', 'Máy quét', 1, 1300000)`, [seed.order, seed.item]);
  seed.orderItem = (await one('SELECT id FROM public.sales_order_items WHERE so_id = $1', [seed.order])).id;
  // A movement at a unit cost, a sourcing answer, a delivery at cost, a
  // purchase and its receipt.
  await s.p.sql(`INSERT INTO public.inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, unit_cost)
                 VALUES ($1, 'SCAN-1', 'Máy quét', 'in', 1, $2)`, [seed.item, COSTS.movement]);
  seed.request = (
    await one(
      `INSERT INTO public.sourcing_requests (quote_id, quote_item_id, catalog_item_id, sku, item_name, requested_by_id, status,
         cost_price, vendor_quotes_json, supplier_id, supplier_name)
       VALUES ($1, $2, $3, 'SCAN-1', 'Máy quét', $4, 'priced', $5, $6, $7, 'Đông Á') RETURNING id`,
      [seed.quote, seed.quoteItem, seed.item, u.sales, COSTS.answered, JSON.stringify([{ price: COSTS.answered }]), r.supplier],
    )
  ).id;
  seed.dn = (
    await one(`INSERT INTO public.delivery_notes (dn_code, so_id, created_by) VALUES ('PXK-SCAN', $1, $2) RETURNING id`, [
      seed.order,
      u.sales,
    ])
  ).id;
  await s.p.sql(`INSERT INTO public.delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty, actual_unit_cost)
                 VALUES ($1, $2, $3, 'SCAN-1', 'Máy quét', 1, $4)`, [seed.dn, seed.orderItem, seed.item, COSTS.delivered]);
  seed.po = (await one(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-SCAN') RETURNING id`)).id;
  await s.p.sql(`INSERT INTO public.purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, item_name, ordered_qty, unit_cost)
                 VALUES ($1, $2, $3, 'SCAN-1', 'Máy quét', 1, $4)`, [seed.po, seed.item, seed.orderItem, COSTS.purchased]);
  await s.p.sql(`INSERT INTO public.goods_receipts (grn_code, po_id, lines_json, landed_cost, total_received_value)
                 VALUES ('PN-SCAN', $1, $2, $3, $4)`, [
    seed.po,
    JSON.stringify([{ sku: 'SCAN-1', unit_cost: COSTS.purchased }]),
    COSTS.landed,
    COSTS.purchased,
  ]);
  seed.payment = (
    await one(`INSERT INTO public.payment_records (direction, ref_type, ref_id, amount) VALUES ('ar', 'so', $1, 1000) RETURNING id`, [
      seed.order,
    ])
  ).id;
});

// What each function Sales may execute is, and the inputs that matter to
// it beyond the ones made from its arguments' names and types.
const FUNCTIONS = {
  app_guard_changed_columns: { why: 'a column guard the row triggers run as the caller; it only refuses' },
  app_is_active: { why: "the caller's lock state" },
  app_may_listen: { why: 'whether the caller may listen to the change feed' },
  app_now: { why: "the server's clock" },
  app_purchase_order_paid_for_caller: { why: "a purchase order's paid figure for its readers" },
  app_refuse_column: { why: 'raises the refusal of a column' },
  app_role: { why: "the caller's role" },
  app_sales_may_add_order_lines: { why: 'whether Sales may add lines to an order' },
  app_sales_order_paid_for_caller: { why: "an order's paid figures as its reader may read them" },
  app_sales_sees_order: { why: 'whether Sales reads an order' },
  app_sales_sees_order_id: { why: 'whether Sales reads an order' },
  app_sales_sees_payment: { why: 'whether Sales reads a voucher' },
  app_sales_sees_quote: { why: 'whether Sales reads a quotation' },
  app_user_name: { why: "the caller's name" },
  app_utc_text: { why: 'a stamp as text' },
  apply_sync_tombstones: { why: 'deletions of the synchronisation' },
  claim_first_admin: { why: 'the first account claiming Admin' },
  create_sourcing_request: { why: 'a sourcing request from a quotation line' },
  deduct_quote_inventory: { why: "a quotation's stock reservation" },
  first_admin_claim_open: { why: 'whether an Admin may still be claimed' },
  get_pull_mark: { why: "the synchronisation's pull mark" },
  get_server_utc_now: { why: "the server's clock" },
  mark_quote_converted: { why: 'a quotation marked as converted' },
  reassign_sales_portfolio_rpc: { why: "a Sales user's customers and documents handed over" },
  record_inventory_movement: { why: 'a stock movement, which may carry a unit cost' },
  record_payment_record: { why: 'a voucher' },
  record_payment_voucher_v2: { why: 'a voucher with allocations' },
  release_sales_order_reservation: { why: "an order's reservation released" },
  replace_quote_items: { why: "a quotation's lines, whose costs the server fills in" },
  request_pending_dispatch_dn_rpc: { why: 'a delivery request' },
  respond_sourcing_request: { why: "Purchasing's answer to a sourcing request, with its cost" },
  set_sales_order_credit_override: { why: "an order's credit override" },
  standardize_sourcing_item_meta: { why: "a sourcing request's SKU and unit" },
  submit_or_approve_quote: {
    why: "a quotation's review, whose reasons are judged against costs",
    extra: () => [
      { p_quote_id: seed.draft, p_action: 'submit' },
      { p_quote_id: seed.quote, p_action: 'return_draft' },
      { p_quote_id: seed.quote, p_action: 'submit' },
      { p_quote_id: seed.quote, p_action: 'approve' },
      { p_quote_id: seed.quote, p_action: 'reject' },
    ],
  },
  taken_document_codes: { why: 'the codes already taken' },
  update_supplier_finance_fields_rpc: { why: "a supplier's finance fields" },
  upsert_catalog_items_metadata: { why: 'the catalog batch, with costs' },
  void_payment_record_rpc: { why: 'a void of a voucher' },
  write_order_lines: { why: "an order's lines, whose costs the server fills in" },
};

// Ordinary and boundary inputs for one argument, by its name and type; null
// when the type is one no input is made for.
const inputsFor = (name, type) => {
  const { u, r } = s;
  const ids = {
    p_quote_id: seed.quote,
    p_so_id: seed.order,
    p_request_id: seed.request,
    p_payment_id: seed.payment,
    p_po_id: seed.po,
    p_order_id: seed.order,
    p_supplier_id: r.supplier,
    p_catalog_item_id: seed.item,
    p_quote_item_id: seed.quoteItem,
    p_partner_id: r.customer,
    p_ref_id: seed.order,
    p_version: 1,
  };
  const texts = {
    p_sku: ['SCAN-1', 'SCAN-2', 'SCAN-3'],
    p_quote_code: ['BG-SCAN'],
    p_action: ['submit', 'return_draft', 'approve'],
    p_direction: ['ar', 'ap', 'expense'],
    p_ref_type: ['so', 'po'],
    p_movement_type: ['in', 'adjust', 'po_receipt', 'quote_reserve'],
    p_kind: ['quote', 'so', 'po'],
    p_status: ['priced', 'no_source'],
    p_from_user_id: [u.sales],
    p_to_user_id: [u.sales2],
    p_base: ['BG-SCAN', 'SO-SCAN'],
    p_column: ['cost_price'],
    p_table: ['catalog_items'],
    p_item_name: ['Máy quét'],
  };
  const boundaryText = ['', ' ', 'x'.repeat(40000), '\u0001[Hủy chứng từ ', null];
  const t = type.replace(/ DEFAULT .*$/, '');
  if (/^(bigint|integer|smallint)$/.test(t)) {
    return [ids[name] ?? 1000, 0, -1, 9223372036854775807n.toString(), null];
  }
  if (t === 'double precision' || t === 'numeric') return [1, 0, -1, 1e15, 'NaN', null];
  if (t === 'text') return [...(texts[name] ?? ['x']), ...boundaryText];
  if (t === 'boolean') return [true, false, null];
  if (t === 'uuid') return [u.sales, u.manager, null];
  if (t === 'timestamp with time zone') return ['2027-01-03T06:00:00Z', 'infinity', null];
  if (t === 'regclass') return ['public.catalog_items', 'public.quote_items'];
  if (t === 'text[]') return [['cost_price'], []];
  if (t === 'jsonb') {
    const line = { catalog_item_id: seed.item, sku: 'SCAN-1', item_name: 'Máy quét', quantity: 1, unit_price: 1,
                   ordered_qty: 1, delivered_qty: 1, so_item_id: seed.orderItem, qty: 1 };
    const lists = {
      p_items: [[line], [{ ...line, cost_price: 1, cost_updated_at: '2027-01-03T06:00:00Z' }]],
      p_lines: [[line]],
      p_allocations: [[{ ref_type: 'so', ref_id: seed.order, allocated_amount: 1 }]],
      p_tombstones: [[{ table: 'catalog_items', key: 'SCAN-1' }]],
      p_new: [{ cost_price: 1 }],
      p_old: [{ cost_price: 0 }],
    };
    return [...(lists[name] ?? [{}]).map((v) => JSON.stringify(v)), '[]', '{}', 'null', null];
  }
  return null;
};

test('no function Sales may execute answers or errs with a cost', async () => {
  const procs = await s.p.sql(
    `SELECT p.proname AS name, p.oid::regprocedure::text AS signature,
            coalesce(p.proargnames, ARRAY[]::text[]) AS names,
            coalesce(ARRAY(SELECT pg_catalog.format_type(t, NULL) FROM unnest(p.proargtypes) AS t), ARRAY[]::text[]) AS types,
            coalesce(p.proargmodes::text[], ARRAY[]::text[]) AS modes
       FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
      WHERE has_function_privilege('authenticated', p.oid, 'EXECUTE')
        AND n.nspname NOT IN ('pg_catalog', 'information_schema')
        AND n.nspname NOT LIKE 'pg\\_%'
        AND n.nspname = 'public'
        AND p.prorettype <> 'trigger'::regtype
      ORDER BY 1, 2`,
  );
  assert.ok(procs.length >= 30, `${procs.length} functions`);
  const unknown = procs.filter((p) => !(p.name in FUNCTIONS)).map((p) => p.signature);
  assert.deepEqual(unknown, [], 'functions the scan does not know: classify each in FUNCTIONS');
  const gone = Object.keys(FUNCTIONS).filter((n) => !procs.some((p) => p.name === n));
  assert.deepEqual(gone, [], 'classified functions that no longer exist');

  const leaks = [];
  let calls = 0;
  for (const p of procs) {
    // The input arguments (OUT arguments are answered, not passed).
    const args = p.types.map((type, i) => ({ name: p.names[i], type })).filter((_, i) => !p.modes.length || ['i', 'b', 'v'].includes(p.modes[i] ?? 'i'));
    const choices = args.map((a) => ({ ...a, values: inputsFor(a.name, a.type) }));
    const unmade = choices.filter((c) => c.values === null).map((c) => `${c.name} ${c.type}`);
    assert.deepEqual(unmade, [], `${p.signature}: no inputs are made for these arguments`);
    // Every argument at its ordinary value, then each in turn at each of
    // its other values, then the function's own cases.
    const base = Object.fromEntries(choices.map((c) => [c.name, c.values[0]]));
    const sets = [base];
    for (const c of choices) for (const v of c.values.slice(1)) sets.push({ ...base, [c.name]: v });
    for (const extra of FUNCTIONS[p.name].extra?.() ?? []) sets.push({ ...base, ...extra });
    for (const set of sets) {
      const params = choices.map((c) => set[c.name]);
      const casts = choices.map((c, i) => `$${i + 1}::${c.type}`);
      const text = `SELECT to_jsonb(r) AS r FROM public.${p.name}(${casts.join(', ')}) AS r`;
      calls += 1;
      const where = `${p.name}(${choices.map((c) => `${c.name}=${JSON.stringify(set[c.name])?.slice(0, 30)}`).join(', ')})`;
      try {
        const rows = await s.p.as(s.u.sales, async (query) => (await query(text, params)).rows, { rollback: true });
        leaksIn(where, rows.map((x) => x.r), leaks);
      } catch (e) {
        for (const part of [e.message, e.detail, e.hint]) if (part) leaksIn(`${where} error`, String(part), leaks);
      }
    }
  }
  assert.ok(calls > 300, `${calls} calls`);
  assert.deepEqual(leaks, []);
});

test('no relation or column Sales may select holds a cost', async () => {
  const columns = await s.p.sql(
    `SELECT c.relname AS rel, a.attname AS col
       FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
       JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
      WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'p', 'f')
        AND has_column_privilege('authenticated', c.oid, a.attnum, 'SELECT')
      ORDER BY 1, a.attnum`,
  );
  const byRel = new Map();
  for (const { rel, col } of columns) byRel.set(rel, [...(byRel.get(rel) ?? []), col]);
  assert.ok(byRel.size >= 20, `${byRel.size} relations`);
  const leaks = [];
  for (const [rel, cols] of byRel) {
    const list = cols.map((c) => `"${c}"`).join(', ');
    const rows = await s.p.q(s.u.sales, `SELECT ${list} FROM public."${rel}"`);
    rows.forEach((row, i) => leaksIn(`${rel}[${i}]`, row, leaks));
  }
  // The scan saw the seeded rows where Sales reads them.
  const seen = await s.p.q(s.u.sales, `SELECT count(*)::int AS n FROM public.quote_items_safe WHERE quote_id = $1`, [seed.quote]);
  assert.equal(seen[0].n, 3);
  assert.deepEqual(leaks, []);
});
