// Direct writes per role: what is allowed, what silently reaches no row, and
// what is refused with which text.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const column = (c, t) => `permission denied for column ${c} of table ${t}`;
const rls = (t) => `new row violates row-level security policy for table "${t}"`;

// Runs one write and rolls it back, so cases do not lean on each other; 'ok'
// when it changed a row, 'zero' when it reached none, else the refusal's
// message (after checking its code is 42501).
async function outcome(user, text, params) {
  try {
    const res = await s.p.as(user, (query) => query(text, params), { rollback: true });
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    assert.equal(e.code, '42501', `${text}: ${e.message}`);
    return e.message;
  }
}

test('profile updates per role', async () => {
  const { u } = s;
  const set = (col, value, target) => [`UPDATE public.user_profiles SET ${col} = $1 WHERE id = $2`, [value, target]];
  const cases = [
    // actor, statement, expected
    ['admin', set('role', 'manager', u.sales), 'ok'],
    ['admin', set('active', false, u.accountant), 'ok'],
    ['admin', set('full_name', 'Tên mới', u.admin), 'ok'],
    ['admin', set('role', 'sales', u.admin), column('role', 'user_profiles')],
    ['admin', set('active', false, u.admin), column('active', 'user_profiles')],
    ['admin', set('email', 'x@example.test', u.sales), column('email', 'user_profiles')],
    ['manager', set('role', 'purchasing', u.sales), 'ok'],
    ['manager', set('active', false, u.purchasing), 'ok'],
    ['manager', set('phone', '0901', u.sales), 'ok'],
    ['manager', set('role', 'admin', u.sales), column('role', 'user_profiles')],
    ['manager', set('role', 'sales', u.manager), column('role', 'user_profiles')],
    ['manager', set('active', false, u.accountant), 'zero'],
    ['manager', set('full_name', 'X', u.admin), 'zero'],
    ['sales', set('full_name', 'Sơn Mới', u.sales), 'ok'],
    ['sales', set('phone', '0912345678', u.sales), 'ok'],
    ['sales', set('role', 'admin', u.sales), column('role', 'user_profiles')],
    ['sales', set('active', false, u.sales), column('active', 'user_profiles')],
    ['sales', set('full_name', 'X', u.sales2), 'zero'],
    ['accountant', set('role', 'sales', u.sales), 'zero'],
    ['locked', set('full_name', 'X', u.locked), 'zero'],
    ['locked', set('active', true, u.locked), 'zero'],
  ];
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(u[who], text, params), expected, `${who}: ${text} ${params}`);
  }
});

test('a manager cannot lift a Sales account out of the two roles it manages', async () => {
  const msg = await outcome(s.u.manager, `UPDATE public.user_profiles SET role = 'accountant' WHERE id = $1`, [
    s.u.sales,
  ]);
  assert.equal(msg, column('role', 'user_profiles'));
  const [row] = await s.p.sql('SELECT role FROM public.user_profiles WHERE id = $1', [s.u.sales]);
  assert.equal(row.role, 'sales');
});

test('quotation writes per role', async () => {
  const { u, r } = s;
  const insert = (code, extra = '', values = []) => [
    `INSERT INTO public.quotes (quote_code${extra ? ', ' + extra : ''}) VALUES ($1${values
      .map((_, i) => `, $${i + 2}`)
      .join('')})`,
    [code, ...values],
  ];
  const cases = [
    ['admin', insert('BG-A'), 'ok'],
    ['manager', insert('BG-M'), 'ok'],
    ['sales', insert('BG-S'), 'ok'],
    // The server makes the caller the creator, whatever the body says.
    ['sales', insert('BG-S2', 'created_by', [u.sales2]), 'ok'],
    ['sales', insert('BG-S3', 'status', ['sent']), column('status', 'quotes')],
    ['sales', insert('BG-S4', 'approved_by', ['Tôi']), column('approved_by', 'quotes')],
    ['sales', insert('BG-S5', 'status', ['pending_approval']), 'ok'],
    ['purchasing', insert('BG-P'), rls('quotes')],
    ['accountant', insert('BG-K'), rls('quotes')],
    ['locked', insert('BG-L'), rls('quotes')],
    ['sales', [`UPDATE public.quotes SET notes = 'x' WHERE id = $1`, [r.qSales]], 'ok'],
    ['sales', [`UPDATE public.quotes SET notes = 'x' WHERE id = $1`, [r.qNobody]], 'ok'],
    ['sales', [`UPDATE public.quotes SET notes = 'x' WHERE id = $1`, [r.qSales2]], 'zero'],
    ['sales', [`UPDATE public.quotes SET status = 'sent' WHERE id = $1`, [r.qSales]], column('status', 'quotes')],
    ['sales', [`UPDATE public.quotes SET approved_at = 'x' WHERE id = $1`, [r.qSales]], column('approved_at', 'quotes')],
    ['sales', [`UPDATE public.quotes SET created_by = $2 WHERE id = $1`, [r.qSales, u.sales2]], 'ok'],
    ['purchasing', [`UPDATE public.quotes SET notes = 'x' WHERE id = $1`, [r.qSales]], 'zero'],
    ['manager', [`UPDATE public.quotes SET status = 'sent' WHERE id = $1`, [r.qSales2]], 'ok'],
    ['sales', [`DELETE FROM public.quotes WHERE id = $1`, [r.qSales2]], 'permission denied for table quotes'],
    ['sales', [`DELETE FROM public.quotes WHERE id = $1`, [r.qSales]], 'permission denied for table quotes'],
    ['admin', [`DELETE FROM public.quotes WHERE id = $1`, [r.qNobody]], 'permission denied for table quotes'],
    ['accountant', [`DELETE FROM public.quotes WHERE id = $1`, [r.qNobody]], 'permission denied for table quotes'],
  ];
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(u[who], text, params), expected, `${who}: ${text} ${params}`);
  }
  // The creator stays through an update that tries to hand the row over.
  const [row] = await s.p.as(
    u.sales,
    async (query) => {
      await query(`UPDATE public.quotes SET created_by = $2 WHERE id = $1`, [r.qSales, u.sales2]);
      return (await query('SELECT created_by FROM public.quotes WHERE id = $1', [r.qSales])).rows;
    },
    { rollback: true },
  );
  assert.equal(row.created_by, u.sales);
});

test('sales cannot change a quotation once it is sent, approved or superseded', async () => {
  for (const status of ['sent', 'approved', 'superseded', 'SENT ']) {
    await s.p.sql('UPDATE public.quotes SET status = $2 WHERE id = $1', [s.r.qSales, status]);
    assert.equal(
      await outcome(s.u.sales, `UPDATE public.quotes SET notes = 'x' WHERE id = $1`, [s.r.qSales]),
      'zero',
      status,
    );
    assert.equal(
      await outcome(s.u.sales, `DELETE FROM public.quotes WHERE id = $1`, [s.r.qSales]),
      'permission denied for table quotes',
      status,
    );
  }
});

test('customer writes per role', async () => {
  const { u, r } = s;
  const insert = (extra = '', values = []) => [
    `INSERT INTO public.customers (name${extra ? ', ' + extra : ''}) VALUES ($1${values
      .map((_, i) => `, $${i + 2}`)
      .join('')})`,
    ['Khách mới', ...values],
  ];
  const set = (col, value) => [`UPDATE public.customers SET ${col} = $2 WHERE id = $1`, [r.customer, value]];
  const contact = ['name', 'company_name', 'tax_code', 'phone', 'email', 'address', 'note', 'extra_contacts'];
  const cases = [
    ['admin', insert(), 'ok'],
    ['manager', insert('credit_limit, payment_terms_days', [5000000, 30]), 'ok'],
    ['sales', insert('owner_sales_id, owner_sales_name', ['u-1', 'Sơn']), 'ok'],
    ['sales', insert('credit_limit', [5000000]), column('credit_limit', 'customers')],
    ['sales', insert('payment_terms_days', [30]), column('payment_terms_days', 'customers')],
    ['purchasing', insert(), rls('customers')],
    ['accountant', insert(), rls('customers')],
    ['locked', insert(), rls('customers')],
    ['noProfile', insert(), rls('customers')],
    ...['admin', 'manager'].flatMap((who) => [
      [who, set('owner_sales_id', 'u-2'), 'ok'],
      [who, set('credit_limit', 7), 'ok'],
      [who, set('phone', '0901'), 'ok'],
    ]),
    ...contact.map((col) => ['sales', set(col, 'x'), 'ok']),
    ['sales', set('updated_at', '2030-01-01T00:00:00Z'), 'ok'],
    ['sales', set('credit_limit', 7), column('credit_limit', 'customers')],
    ['sales', set('payment_terms_days', 7), column('payment_terms_days', 'customers')],
    ['sales', set('owner_sales_id', 'u-2'), column('owner_sales_id', 'customers')],
    ['sales', set('owner_sales_name', 'X'), column('owner_sales_name', 'customers')],
    ['accountant', set('credit_limit', 7), 'ok'],
    ['accountant', set('payment_terms_days', 45), 'ok'],
    ['accountant', set('updated_at', '2030-01-01T00:00:00Z'), 'ok'],
    ...[...contact, 'owner_sales_id', 'owner_sales_name'].map((col) => [
      'accountant',
      set(col, 'x'),
      column(col, 'customers'),
    ]),
    ['purchasing', set('note', 'x'), 'zero'],
    ['locked', set('note', 'x'), 'zero'],
    ['admin', set('id', 999), column('id', 'customers')],
    ['admin', [`DELETE FROM public.customers WHERE id = $1`, [r.customer]], 'permission denied for table customers'],
  ];
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(u[who], text, params), expected, `${who}: ${text} ${params}`);
  }
});

test('a customer write keeps the server stamps and the first creator', async () => {
  const { u, r } = s;
  const before = (await s.p.sql('SELECT created_by, created_at FROM public.customers WHERE id = $1', [r.customer]))[0];
  const [row] = await s.p.as(u.sales, async (query) => {
    await query(
      `UPDATE public.customers SET phone = '0912', created_by = $2, updated_at = '2001-01-01T00:00:00Z',
              created_at = '2001-01-01T00:00:00Z' WHERE id = $1`,
      [r.customer, u.sales],
    );
    const inserted = await query(
      `INSERT INTO public.customers (name, created_by) VALUES ('Mới', $1) RETURNING created_by`,
      [u.admin],
    );
    const updated = await query('SELECT created_by, created_at, updated_at FROM public.customers WHERE id = $1', [
      r.customer,
    ]);
    return [{ inserted: inserted.rows[0], updated: updated.rows[0] }];
  }, { rollback: true });
  assert.equal(row.inserted.created_by, u.sales);
  assert.equal(row.updated.created_by, before.created_by);
  assert.deepEqual(row.updated.created_at, before.created_at);
  assert.notEqual(new Date(row.updated.updated_at).getUTCFullYear(), 2001);
});

test('every other table changes only through the procedures', async () => {
  const cases = [
    ['customers', `DELETE FROM public.customers`],
    ['catalog_items', `UPDATE public.catalog_items SET stock_qty = 99`],
    ['sales_orders', `DELETE FROM public.sales_orders`],
    ['sales_order_items', `DELETE FROM public.sales_order_items`],
    ['payment_records', `INSERT INTO public.payment_records (direction) VALUES ('ar')`],
    ['payment_allocations', `DELETE FROM public.payment_allocations`],
    ['purchase_orders', `DELETE FROM public.purchase_orders`],
    ['inventory_movements', `INSERT INTO public.inventory_movements (item_name) VALUES ('x')`],
    // Its updates are the sync's, per role (sync_writes.test.mjs).
    ['company_settings', `DELETE FROM public.company_settings`],
    ['quote_items', `DELETE FROM public.quote_items`],
    ['user_profiles', `DELETE FROM public.user_profiles`],
  ];
  for (const [table, text] of cases) {
    for (const who of ['admin', 'sales']) {
      assert.equal(await outcome(s.u[who], text), `permission denied for table ${table}`, `${who}: ${text}`);
    }
  }
});
