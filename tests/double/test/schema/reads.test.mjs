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
];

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
  const quoteItems = async (quotes) =>
    (await s.p.sql(`SELECT id FROM public.quote_items WHERE quote_id = ANY($1) ORDER BY id`, [quotes])).map(
      (row) => row.id,
    );
  const orderItems = async (orders) =>
    (await s.p.sql(`SELECT id FROM public.sales_order_items WHERE so_id = ANY($1) ORDER BY id`, [orders])).map(
      (row) => row.id,
    );
  const ownQuotes = [r.qSales, r.qNobody];
  const ownOrders = [r.soSales, r.soFromSalesQuote, r.soNobody, r.soFromNobodyQuote];
  const cases = [
    ['user_profiles', await all('user_profiles')],
    ['company_settings', [1]],
    ['customers', []],
    ['catalog_items', []],
    ['inventory_movements', []],
    ['purchase_orders', []],
    ['quotes', sorted(ownQuotes)],
    ['quote_items', await quoteItems(ownQuotes)],
    // Not SO-3: another user's order from that user's own quotation.
    ['sales_orders', sorted(ownOrders)],
    ['sales_order_items', await orderItems(ownOrders)],
    ['payment_records', sorted([r.payOwnOrder, r.refundFromOwnQuote, r.payLedgerAr, r.payByAllocation])],
    ['payment_allocations', (await s.p.sql(`SELECT id FROM public.payment_allocations ORDER BY id`)).map((x) => x.id)],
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
