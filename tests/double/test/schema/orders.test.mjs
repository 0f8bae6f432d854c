// Sales and purchase orders written by the synchronisation: what each role
// may insert and change, the lines, and the paid amounts the server keeps.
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
const one = async (text, params) => (await s.p.sql(text, params))[0];

// One write as the caller, rolled back: 'ok' when it changed a row, 'zero'
// when it reached none, else the refusal's message (its code checked).
async function outcome(user, text, params) {
  try {
    const res = await s.p.as(user, (query) => query(text, params), { rollback: true });
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    assert.equal(e.code, '42501', `${text}: ${e.message}`);
    return e.message;
  }
}

async function check(cases) {
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(s.u[who], text, params), expected, `${who}: ${text} ${JSON.stringify(params)}`);
  }
}

test('sales-order writes per role', async () => {
  const { r } = s;
  const insert = (extra = '', values = []) => [
    `INSERT INTO public.sales_orders (so_code${extra ? ', ' + extra : ''}) VALUES ($1${values
      .map((_, i) => `, $${i + 2}`)
      .join('')})`,
    ['SO-NEW', ...values],
  ];
  const set = (col, value, id = r.soSales) => [`UPDATE public.sales_orders SET ${col} = $2 WHERE id = $1`, [id, value]];
  // An upsert that meets a code completes its caller's own creation: SO-1
  // is the Sales user's, SO-A the Admin's.
  await s.p.sql(`INSERT INTO public.sales_orders (so_code, created_by) VALUES ('SO-A', $1)`, [s.u.admin]);
  const upsert = (who, code = 'SO-1') => [
    `INSERT INTO public.sales_orders (so_code, note) VALUES ($2, $1)
     ON CONFLICT (so_code) DO UPDATE SET note = EXCLUDED.note`,
    [who, code],
  ];
  await check([
    ['admin', insert('credit_override_by, credit_override_reason', ['An', 'Khách quen']), 'ok'],
    ['manager', insert(), 'ok'],
    ['sales', insert('deposit_required', [1000000]), 'ok'],
    ['purchasing', insert(), 'ok'],
    ['sales', insert('credit_override_by', ['Sơn']), column('credit_override_by', 'sales_orders')],
    ['purchasing', insert('credit_override_reason', ['x']), column('credit_override_reason', 'sales_orders')],
    ['accountant', insert(), rls('sales_orders')],
    ['locked', insert(), rls('sales_orders')],
    // Sales edits no order, not even its own; the column is named.
    ['sales', set('note', 'x'), column('note', 'sales_orders')],
    ['sales', set('deposit_required', 5), column('deposit_required', 'sales_orders')],
    ['sales', set('note', 'x', r.soSales2), 'zero'],
    ['sales', upsert('sales'), column('note', 'sales_orders')],
    ['purchasing', set('status', 'delivering'), 'ok'],
    ['purchasing', set('reservation_expires_at', '2027-01-09'), 'ok'],
    ['purchasing', set('note', 'x'), 'ok'],
    ['purchasing', set('deposit_required', 5), column('deposit_required', 'sales_orders')],
    ['purchasing', set('customer_name', 'x'), column('customer_name', 'sales_orders')],
    ['accountant', set('paid_amount', 5), 'ok'],
    ['accountant', set('deposit_paid', 5), 'ok'],
    ['accountant', set('deposit_status', 'paid'), 'ok'],
    ['accountant', set('note', 'x'), 'ok'],
    ['accountant', set('status', 'cancelled'), column('status', 'sales_orders')],
    ['accountant', set('total_amount', 1), column('total_amount', 'sales_orders')],
    ['admin', set('total_amount', 1), 'ok'],
    ['manager', set('customer_po_no', 'PO-K'), 'ok'],
    ['admin', set('id', 999), column('id', 'sales_orders')],
    ['admin', upsert('admin', 'SO-A'), 'ok'],
    ['locked', set('note', 'x'), 'zero'],
  ]);
  // An update that sends the unchanged values of other columns passes.
  assert.equal(
    await outcome(s.u.purchasing, `UPDATE public.sales_orders SET note = 'x', deposit_required = deposit_required WHERE id = $1`, [
      r.soSales,
    ]),
    'ok',
  );
});

test('sales-order lines: Sales posts them once with its own order, others patch quantities', async () => {
  const { r, u } = s;
  const own = (await s.p.q(u.sales, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-OWN') RETURNING id`))[0].id;
  const lines = (so, cost = 0) => [
    `INSERT INTO public.sales_order_items (so_id, sort_order, item_name, ordered_qty, estimated_cost_price)
     VALUES ($1, 1, 'Máy', 2, $2), ($1, 2, 'Van', 1, $2)`,
    [so, cost],
  ];
  const line = (await one('SELECT id FROM public.sales_order_items WHERE so_id = $1', [r.soNobody])).id;
  const set = (col, value) => [`UPDATE public.sales_order_items SET ${col} = $2 WHERE id = $1`, [line, value]];
  await check([
    ['sales', lines(own), 'ok'],
    ['sales', lines(own, 700000), column('estimated_cost_price', 'sales_order_items')],
    // Another user's order, and an own order whose lines are already up.
    ['sales', lines(r.soSales2), rls('sales_order_items')],
    ['sales', lines(r.soFromSalesQuote), rls('sales_order_items')],
    ['sales', lines(r.soSales), rls('sales_order_items')],
    ['purchasing', lines(r.soSales2, 700000), 'ok'],
    ['admin', lines(r.soSales2, 700000), 'ok'],
    ['accountant', lines(r.soSales2), rls('sales_order_items')],
    ...['admin', 'manager', 'purchasing'].flatMap((who) => [
      [who, set('reserved_qty', 1), 'ok'],
      [who, set('delivered_qty', 1), 'ok'],
      [who, set('invoiced_qty', 1), 'ok'],
      [who, set('unit_price', 1), column('unit_price', 'sales_order_items')],
      [who, set('so_id', r.soSales), column('so_id', 'sales_order_items')],
    ]),
    ['accountant', set('delivered_qty', 1), 'zero'],
    ['sales', set('delivered_qty', 1), 'zero'],
  ]);
});

test('purchase-order writes per role, lines included', async () => {
  const { r } = s;
  const insert = ['INSERT INTO public.purchase_orders (po_code, supplier_name) VALUES ($1, $2)', ['PO-NEW', 'Đông Á']];
  const set = (col, value) => [`UPDATE public.purchase_orders SET ${col} = $2 WHERE id = $1`, [r.po, value]];
  const lines = [
    `INSERT INTO public.purchase_order_items (po_id, sort_order, item_name, sales_order_item_id)
     VALUES ($1, 2, 'Van', NULL)`,
    [r.po],
  ];
  const setLine = (col, value) => [`UPDATE public.purchase_order_items SET ${col} = $2 WHERE id = $1`, [r.poItem, value]];
  await check([
    ['admin', insert, 'ok'],
    ['manager', insert, 'ok'],
    ['purchasing', insert, 'ok'],
    ['accountant', insert, rls('purchase_orders')],
    ['sales', insert, rls('purchase_orders')],
    ...['supplier_name', 'status', 'order_date', 'expected_date', 'vendor_invoice_no', 'ap_due_date', 'note'].map(
      (col) => ['purchasing', set(col, 'x'), 'ok'],
    ),
    ['purchasing', set('total_amount', 5), 'ok'],
    ['purchasing', set('ap_paid_amount', 5), column('ap_paid_amount', 'purchase_orders')],
    ['purchasing', set('po_code', 'PO-X'), column('po_code', 'purchase_orders')],
    ...['vendor_invoice_no', 'ap_due_date', 'note'].map((col) => ['accountant', set(col, 'x'), 'ok']),
    ['accountant', set('ap_paid_amount', 5), 'ok'],
    ['accountant', set('status', 'received'), column('status', 'purchase_orders')],
    ['accountant', set('supplier_id', 7), column('supplier_id', 'purchase_orders')],
    ['admin', set('po_code', 'PO-X'), 'ok'],
    ['sales', set('note', 'x'), 'zero'],
    ['purchasing', lines, 'ok'],
    ['admin', lines, 'ok'],
    ['accountant', lines, rls('purchase_order_items')],
    ['sales', lines, rls('purchase_order_items')],
    ...['ordered_qty', 'received_qty', 'rejected_qty', 'unit_cost', 'vat_percent', 'line_total'].map((col) => [
      'purchasing',
      setLine(col, 3),
      'ok',
    ]),
    ['purchasing', setLine('sku', 'X'), column('sku', 'purchase_order_items')],
    ['admin', setLine('po_id', r.po), 'ok'],
    ['manager', setLine('item_name', 'X'), column('item_name', 'purchase_order_items')],
    ['accountant', setLine('unit_cost', 3), 'zero'],
  ]);
});

test('a new purchase-order line touches its order', async () => {
  const before = (await one('SELECT updated_at FROM public.purchase_orders WHERE id = $1', [s.r.po])).updated_at;
  await new Promise((done) => setTimeout(done, 5));
  await s.p.q(s.u.purchasing, `INSERT INTO public.purchase_order_items (po_id, item_name) VALUES ($1, 'Ống')`, [s.r.po]);
  const after = (await one('SELECT updated_at FROM public.purchase_orders WHERE id = $1', [s.r.po])).updated_at;
  assert.ok(after > before, `${after} > ${before}`);
});

test('the paid amounts are the server\'s: a stale copy sent back is taken and replaced', async () => {
  const { u, r } = s;
  // SO-1 holds one direct receipt of 1000 (no allocation) and one booked under another ledger.
  const paid = async (id) =>
    one('SELECT paid_amount, deposit_paid, deposit_status FROM public.sales_orders WHERE id = $1', [id]);
  assert.deepEqual(await paid(r.soSales), { paid_amount: 1000, deposit_paid: 0, deposit_status: 'not_required' });
  await s.p.q(u.admin, `UPDATE public.sales_orders SET paid_amount = 0, deposit_paid = 0, note = 'Giao sáng' WHERE id = $1`, [
    r.soSales,
  ]);
  assert.deepEqual(await paid(r.soSales), { paid_amount: 1000, deposit_paid: 0, deposit_status: 'not_required' });
  await s.p.q(u.accountant, `UPDATE public.sales_orders SET paid_amount = 99999999, deposit_status = 'paid' WHERE id = $1`, [
    r.soSales,
  ]);
  assert.deepEqual(await paid(r.soSales), { paid_amount: 1000, deposit_paid: 0, deposit_status: 'not_required' });

  // A deposit asked for later is judged against what was received.
  await s.p.q(u.admin, `UPDATE public.sales_orders SET deposit_required = 500000 WHERE id = $1`, [r.soSales]);
  assert.deepEqual(await paid(r.soSales), { paid_amount: 1000, deposit_paid: 1000, deposit_status: 'partial' });

  // An insert that claims money received starts from what the server holds.
  const fresh = (
    await s.p.q(
      u.admin,
      `INSERT INTO public.sales_orders (so_code, deposit_required, deposit_paid, paid_amount, deposit_status)
       VALUES ('SO-PAID', 100000000, 5000, 5000, 'paid') RETURNING id`,
    )
  )[0].id;
  assert.deepEqual(await paid(fresh), { paid_amount: 0, deposit_paid: 0, deposit_status: 'unpaid' });

  const po = (await s.p.q(u.purchasing, `INSERT INTO public.purchase_orders (po_code, ap_paid_amount) VALUES ('PO-P', 5000000)
                                        RETURNING id`))[0].id;
  assert.equal((await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [po])).ap_paid_amount, 0);
  await s.p.q(u.accountant, `UPDATE public.purchase_orders SET ap_paid_amount = 7 WHERE id = $1`, [r.po]);
  assert.equal((await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [r.po])).ap_paid_amount, 1000);
});

test('every payment change reaches the orders it names, allocated or not', async () => {
  const { r } = s;
  const so = (await one(`INSERT INTO public.sales_orders (so_code, deposit_required) VALUES ('SO-M', 300000) RETURNING id`)).id;
  const po = (await one(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-M') RETURNING id`)).id;
  const soPaid = async () => one('SELECT paid_amount, deposit_paid, deposit_status FROM public.sales_orders WHERE id = $1', [so]);
  const poPaid = async () => (await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [po])).ap_paid_amount;
  const pay = async (direction, refType, refId, amount, method = 'bank_transfer') =>
    (
      await one(
        `INSERT INTO public.payment_records (direction, ref_type, ref_id, amount, method, status)
         VALUES ($1, $2, $3, $4, $5, 'posted') RETURNING id`,
        [direction, refType, refId, amount, method],
      )
    ).id;

  // Unallocated, then offset (never money), then a refund.
  const direct = await pay('ar', 'so', so, 200000);
  assert.deepEqual(await soPaid(), { paid_amount: 200000, deposit_paid: 200000, deposit_status: 'partial' });
  await pay('ar', 'so', so, 900000, 'offset');
  assert.equal((await soPaid()).paid_amount, 200000);
  // Allocated elsewhere: the direct receipt now counts where it is allocated.
  await one(
    `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
     VALUES ($1, 'so', $2, 200000) RETURNING id`,
    [direct, r.soNobody],
  );
  assert.equal((await soPaid()).paid_amount, 0);
  assert.equal((await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [r.soNobody])).paid_amount, 201000);
  await s.p.sql('DELETE FROM public.payment_allocations WHERE payment_id = $1', [direct]);
  assert.equal((await soPaid()).paid_amount, 200000);
  const refund = await pay('ar_refund', 'so', so, 50000);
  assert.equal((await soPaid()).paid_amount, 150000);
  await s.p.sql(`UPDATE public.payment_records SET status = 'voided' WHERE id = $1`, [refund]);
  assert.equal((await soPaid()).paid_amount, 200000);
  await s.p.sql(`UPDATE public.payment_records SET status = 'voided' WHERE id = $1`, [direct]);
  assert.deepEqual(await soPaid(), { paid_amount: 0, deposit_paid: 0, deposit_status: 'unpaid' });

  // Supplier side: unallocated and allocated payments both count, once.
  const ap = await pay('ap', 'po', po, 400000);
  assert.equal(await poPaid(), 400000);
  await one(
    `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
     VALUES ($1, 'po', $2, 400000) RETURNING id`,
    [ap, po],
  );
  assert.equal(await poPaid(), 400000);
  await s.p.sql('DELETE FROM public.payment_records WHERE id = $1', [ap]);
  assert.equal(await poPaid(), 0);
});

test('the booking procedure counts a receipt once through the shared computation', async () => {
  const so = (await one(`INSERT INTO public.sales_orders (so_code, deposit_required) VALUES ('SO-B', 1000000) RETURNING id`)).id;
  await s.p.q(s.u.accountant, `SELECT public.record_payment_record('ar', 'so', $1, 400000) AS r`, [so]);
  assert.deepEqual(
    await one('SELECT paid_amount, deposit_paid, deposit_status FROM public.sales_orders WHERE id = $1', [so]),
    { paid_amount: 400000, deposit_paid: 400000, deposit_status: 'partial' },
  );
});

test('an item on the cloud counts the stock its order lines hold, and that count is no edit of it', async () => {
  const { u } = s;
  const [{ id: item }] = await s.p.sql(`INSERT INTO public.catalog_items (sku, name, stock_qty)
                                        VALUES ('GC-1', 'Máy giữ chỗ', 20) RETURNING id`);
  const [{ at }] = await s.p.sql(`SELECT updated_at::text AS at FROM public.catalog_items WHERE id = $1`, [item]);
  const reserved = async () => {
    const [r] = await s.p.sql(`SELECT reserved_qty, updated_at = $2::timestamptz AS kept
                                 FROM public.catalog_items WHERE id = $1`, [item, at]);
    return { reserved: r.reserved_qty, kept: r.kept };
  };
  const [{ id: so1 }] = await s.p.q(u.sales, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-GC-1') RETURNING id`);
  const [{ id: so2 }] = await s.p.q(u.manager, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-GC-2') RETURNING id`);
  const steps = [
    ['a Sales line by id holds 2', u.sales,
     `INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
      VALUES (${so1}, 1, ${item}, 'GC-1', 'Máy', 2, 2)`, 2],
    ['a Manager line by SKU only holds 3 more', u.manager,
     `INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty, reserved_qty)
      VALUES (${so2}, 1, ' gc-1 ', 'Máy', 3, 3)`, 5],
    ['a line of another item changes nothing', u.manager,
     `INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty, reserved_qty)
      VALUES (${so2}, 2, 'KHAC', 'Khác', 4, 4)`, 5],
    ['a delivery lowers the reservation', u.purchasing,
     `UPDATE public.sales_order_items SET reserved_qty = 1, delivered_qty = 1 WHERE so_id = ${so1}`, 4],
    ['a release of the order', u.manager, `SELECT public.release_sales_order_reservation(${so2})`, 1],
  ];
  for (const [name, who, sql, expected] of steps) {
    await s.p.q(who, sql);
    assert.deepEqual(await reserved(), { reserved: expected, kept: true }, name);
  }
  // A real edit of the item still moves its edit time.
  await s.p.q(u.manager, `SELECT public.upsert_catalog_items_metadata($1::jsonb)`,
              [JSON.stringify([{ sku: 'GC-1', name: 'Máy đổi tên', stock_qty: 20 }])]);
  assert.deepEqual(await reserved(), { reserved: 1, kept: false });
});
