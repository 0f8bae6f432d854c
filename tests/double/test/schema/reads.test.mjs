// What each role reads of each table, as the REST layer would ask for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const ids = async (user, table) =>
  (await s.p.q(s.u[user], `SELECT id FROM public.${table} ORDER BY id`)).map((row) => row.id);
const all = async (table) => (await s.p.sql(`SELECT id FROM public.${table} ORDER BY id`)).map((row) => row.id);

const everything = [
  'user_profiles',
  'company_settings',
  'customers',
  'catalog_items',
  'inventory_movements',
  'quotes',
  'quote_items',
  'sales_orders',
  'sales_order_items',
  'purchase_orders',
  'payment_records',
  'payment_allocations',
  'suppliers',
  'sourcing_requests',
  'purchase_order_items',
  'goods_receipts',
  'delivery_notes',
  'delivery_note_items',
  'rma_tickets',
  'rma_ticket_items',
  'deleted_records',
];
const views = [
  'catalog_items_safe',
  'inventory_movements_safe',
  'quote_items_safe',
  'sourcing_requests_safe',
  'sales_order_items_safe',
  'delivery_note_items_safe',
  'rma_tickets_safe',
];
const lineIds = async (table, parent, parents) =>
  (await s.p.sql(`SELECT id FROM public.${table} WHERE ${parent} = ANY($1) ORDER BY id`, [parents])).map((x) => x.id);

test('admin, manager, purchasing and accountant read every row of every table', async () => {
  for (const role of ['admin', 'manager', 'purchasing', 'accountant']) {
    for (const table of everything) {
      assert.deepEqual(await ids(role, table), await all(table), `${role} on ${table}`);
    }
  }
});

test('sales reads profiles, settings, its own documents and their customer payments', async () => {
  const { r } = s;
  const sorted = (xs) => [...xs].sort((a, b) => a - b);
  const ownQuotes = [r.qSales, r.qNobody];
  const ownOrders = [r.soSales, r.soFromSalesQuote, r.soNobody, r.soFromNobodyQuote];
  const cases = [
    ['user_profiles', await all('user_profiles')],
    ['company_settings', [1]],
    // Every customer: a Sales machine keeps them all and matches its own.
    ['customers', await all('customers')],
    ['catalog_items', []],
    ['inventory_movements', []],
    ['purchase_orders', []],
    ['quotes', sorted(ownQuotes)],
    // Lines carry costs: Sales reads them only through the _safe views.
    ['quote_items', []],
    // Not SO-3: another user's order from that user's own quotation.
    ['sales_orders', sorted(ownOrders)],
    ['sales_order_items', []],
    ['payment_records', sorted([r.payOwnOrder, r.refundFromOwnQuote, r.payLedgerAr, r.payByAllocation])],
    ['payment_allocations', (await s.p.sql(`SELECT id FROM public.payment_allocations ORDER BY id`)).map((x) => x.id)],
    // No supplier side; costs and suppliers only through the _safe views.
    ['suppliers', []],
    ['sourcing_requests', []],
    ['purchase_order_items', []],
    ['goods_receipts', []],
    ['delivery_note_items', []],
    ['rma_tickets', []],
    // Not DN-3, on another user's order.
    ['delivery_notes', [r.dnSales]],
    // Not the return to the vendor, nor the tickets of others' orders or of others.
    ['rma_ticket_items', await lineIds('rma_ticket_items', 'rma_id', [r.rmaOwnOrder, r.rmaLooseOwn, r.rmaLooseNobody])],
    ['deleted_records', [r.tombstone]],
  ];
  for (const [table, expected] of cases) {
    assert.deepEqual(await ids('sales', table), expected, table);
  }
});

test('a locked account and one without a profile read only their own profile', async () => {
  for (const who of ['locked', 'noProfile']) {
    for (const table of everything) {
      const expected = table === 'user_profiles' && who === 'locked' ? [s.u.locked] : [];
      const rows = await s.p.q(s.u[who], `SELECT id FROM public.${table}`);
      assert.deepEqual(
        rows.map((row) => row.id),
        expected,
        `${who} on ${table}`,
      );
    }
  }
});

test('a lock applies to the very next statement', async () => {
  const p = s.p;
  assert.equal((await p.q(s.u.sales2, 'SELECT count(*)::int AS n FROM public.company_settings'))[0].n, 1);
  await p.sql('UPDATE public.user_profiles SET active = false WHERE id = $1', [s.u.sales2]);
  try {
    assert.equal((await p.q(s.u.sales2, 'SELECT count(*)::int AS n FROM public.company_settings'))[0].n, 0);
    assert.equal((await p.q(s.u.sales2, 'SELECT public.app_role() AS r'))[0].r, null);
  } finally {
    await p.sql('UPDATE public.user_profiles SET active = true WHERE id = $1', [s.u.sales2]);
  }
});

test('anonymous callers get nothing at all', async () => {
  const c = s.p.su;
  for (const table of ['user_profiles', 'quotes', 'company_settings']) {
    await c.query('BEGIN');
    try {
      await c.query('SET LOCAL ROLE anon');
      await assert.rejects(c.query(`SELECT * FROM public.${table}`), {
        code: '42501',
        message: `permission denied for table ${table}`,
      });
    } finally {
      await c.query('ROLLBACK');
    }
  }
  await c.query('BEGIN');
  try {
    await c.query('SET LOCAL ROLE anon');
    await assert.rejects(c.query(`SELECT public.get_server_utc_now()`), { code: '42501' });
  } finally {
    await c.query('ROLLBACK');
  }
});

test('tables made after the backend files are given to neither request role by default', async () => {
  await s.p.sql('CREATE TABLE public.zarem_later (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)');
  for (const role of ['anon', 'authenticated']) {
    const [row] = await s.p.sql(
      `SELECT has_table_privilege($1, 'public.zarem_later', 'SELECT, INSERT, UPDATE, DELETE') AS t,
              has_sequence_privilege($1, 'public.zarem_later_id_seq', 'USAGE') AS q`,
      [role],
    );
    assert.deepEqual(row, { t: false, q: false }, role);
  }
});

test('the masked views give the other roles every row as the table holds it', async () => {
  for (const role of ['admin', 'manager', 'purchasing', 'accountant']) {
    for (const view of views) {
      const table = view.replace(/_safe$/, '');
      const got = await s.p.q(s.u[role], `SELECT * FROM public.${view} ORDER BY id`);
      const cols = Object.keys(got[0] ?? {});
      assert.ok(cols.length > 0, `${role} on ${view}`);
      const want = await s.p.sql(`SELECT ${cols.join(', ')} FROM public.${table} ORDER BY id`);
      assert.deepEqual(got, want, `${role} on ${view}`);
    }
  }
});

test('sales reads through the views its own rows, without costs or suppliers', async () => {
  const { r } = s;
  const ownQuoteLines = await lineIds('quote_items', 'quote_id', [r.qSales, r.qNobody]);
  const ownOrderLines = await lineIds('sales_order_items', 'so_id', [
    r.soSales,
    r.soFromSalesQuote,
    r.soNobody,
    r.soFromNobodyQuote,
  ]);
  const cases = [
    { view: 'catalog_items_safe', ids: await all('catalog_items'),
      masked: { cost_price: 0, latest_sourcing_cost: 0, cost_updated_at: '', preferred_supplier_id: null } },
    { view: 'inventory_movements_safe', ids: await all('inventory_movements'), masked: { unit_cost: 0 } },
    { view: 'quote_items_safe', ids: ownQuoteLines, masked: { cost_price: 0 } },
    // Its own request, those on quotations it sees and the one of nobody.
    { view: 'sourcing_requests_safe', ids: [r.srOwn, r.srOnOwnQuote, r.srOnNobodyQuote, r.srNobody],
      masked: { supplier_id: null, supplier_name: '', cost_price: 0, vendor_quote_ref: '', vendor_quotes_json: '[]' } },
    { view: 'sales_order_items_safe', ids: ownOrderLines, masked: { estimated_cost_price: 0 } },
    { view: 'delivery_note_items_safe', ids: await lineIds('delivery_note_items', 'dn_id', [r.dnSales]),
      masked: { actual_unit_cost: 0 } },
    { view: 'rma_tickets_safe', ids: [r.rmaOwnOrder, r.rmaLooseOwn, r.rmaLooseNobody],
      masked: { supplier_id: null, supplier_name: '', vendor_supplier_id: null, vendor_sent_date: '',
        vendor_tracking_note: '', vendor_ap_credit_amount: 0, closure_outcome: '' } },
  ];
  for (const { view, ids: expected, masked } of cases) {
    const rows = await s.p.q(s.u.sales, `SELECT * FROM public.${view} ORDER BY id`);
    assert.deepEqual(rows.map((row) => row.id), expected, view);
    const table = view.replace(/_safe$/, '');
    const full = await s.p.sql(`SELECT * FROM public.${table} WHERE id = ANY($1) ORDER BY id`, [expected]);
    for (const [i, row] of rows.entries()) {
      // The masked columns read as given, every other column as the table holds it.
      assert.deepEqual(row, { ...full[i], ...masked }, `${view} ${row.id}`);
    }
  }
  // A caller's own filter cannot reach rows the view leaves out.
  const leaked = await s.p.q(
    s.u.sales,
    `SELECT id FROM public.rma_tickets_safe WHERE ticket_type = 'RTV' OR id = $1`,
    [r.rmaOtherOrder],
  );
  assert.deepEqual(leaked, []);
});

