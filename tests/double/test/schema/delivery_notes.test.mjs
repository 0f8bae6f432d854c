// Delivery notes written by the synchronisation: what each role may insert
// and change on a note and on its lines.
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

test('delivery-note writes per role', async () => {
  const { r } = s;
  const dn = (
    await s.p.sql(`INSERT INTO public.delivery_notes (dn_code, so_id, status, dispatch_state)
                   VALUES ('DN-W', $1, 'delivered', 'delivered') RETURNING id`, [r.soSales])
  )[0].id;
  const insert = (extra = '', values = []) => [
    `INSERT INTO public.delivery_notes (dn_code, so_id${extra ? ', ' + extra : ''}) VALUES ('DN-NEW', $1${values
      .map((_, i) => `, $${i + 2}`)
      .join('')})`,
    [r.soSales, ...values],
  ];
  const set = (col, value) => [`UPDATE public.delivery_notes SET ${col} = $2 WHERE id = $1`, [dn, value]];
  await check([
    ['admin', insert('einvoice_no', ['HD-1']), 'ok'],
    ['manager', insert(), 'ok'],
    ['purchasing', insert('status, dispatch_state', ['delivered', 'delivered']), 'ok'],
    ['purchasing', insert('einvoice_no', ['HD-1']), column('einvoice_no', 'delivery_notes')],
    ['purchasing', insert('einvoice_date', ['2026-03-01']), column('einvoice_date', 'delivery_notes')],
    // Sales asks for dispatch through its procedure; the Accountant creates none.
    ['sales', insert(), rls('delivery_notes')],
    ['accountant', insert(), rls('delivery_notes')],
    ['locked', insert(), rls('delivery_notes')],
    ...['status', 'dispatch_state', 'delivery_date', 'receiver_name', 'note'].map((c) => [
      'purchasing',
      set(c, 'x'),
      'ok',
    ]),
    ['purchasing', set('einvoice_no', 'HD-9'), column('einvoice_no', 'delivery_notes')],
    ['purchasing', set('customer_name', 'x'), column('customer_name', 'delivery_notes')],
    ...['status', 'dispatch_state', 'einvoice_no', 'einvoice_date', 'note'].map((c) => [
      'accountant',
      set(c, 'x'),
      'ok',
    ]),
    ['accountant', set('receiver_name', 'x'), column('receiver_name', 'delivery_notes')],
    ['accountant', set('so_code', 'x'), column('so_code', 'delivery_notes')],
    ['sales', set('note', 'x'), column('note', 'delivery_notes')],
    ['admin', set('so_code', 'x'), 'ok'],
    ['manager', set('einvoice_no', 'HD-2'), 'ok'],
    ['admin', set('id', 999), column('id', 'delivery_notes')],
    ['locked', set('note', 'x'), 'zero'],
  ]);
});

test('delivery-note lines: posted by the writers, patched only in what comes back', async () => {
  const { r } = s;
  const dn = (await s.p.sql(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-LINES', $1) RETURNING id`, [r.soSales]))[0]
    .id;
  const line = (
    await s.p.sql(`INSERT INTO public.delivery_note_items (dn_id, sort_order, sku, item_name, delivered_qty)
                   VALUES ($1, 1, 'MAY-01', 'Máy', 1) RETURNING id`, [dn])
  )[0].id;
  const lines = [
    `INSERT INTO public.delivery_note_items (dn_id, sort_order, item_name, delivered_qty) VALUES ($1, 2, 'Van', 1)`,
    [dn],
  ];
  const set = (col, value) => [`UPDATE public.delivery_note_items SET ${col} = $2 WHERE id = $1`, [line, value]];
  await check([
    ['admin', lines, 'ok'],
    ['manager', lines, 'ok'],
    ['purchasing', lines, 'ok'],
    ['sales', lines, rls('delivery_note_items')],
    ['accountant', lines, rls('delivery_note_items')],
    ...['admin', 'manager', 'purchasing'].flatMap((who) => [
      [who, set('returned_qty', 1), 'ok'],
      [who, set('serial_numbers', '["S1"]'), 'ok'],
      [who, set('actual_unit_cost', 5), 'ok'],
      [who, set('delivered_qty', 5), column('delivered_qty', 'delivery_note_items')],
      [who, set('sku', 'x'), column('sku', 'delivery_note_items')],
    ]),
    ['accountant', set('returned_qty', 1), 'zero'],
    ['sales', set('returned_qty', 1), 'zero'],
  ]);
});
