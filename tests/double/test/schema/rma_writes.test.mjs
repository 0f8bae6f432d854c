// RMA tickets and their lines written by the synchronisation: who opens a
// ticket, which columns the Accountant settles, and where lines may go.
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

test('rma tickets: opened by admin, manager and purchasing; the accountant settles only', async () => {
  const [{ id }] = await s.p.sql(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-W1') RETURNING id`);
  const insert = ['INSERT INTO public.rma_tickets (rma_code, note) VALUES ($1, $2)', ['RMA-NEW', 'mới']];
  // An upsert that meets a code completes the caller's own creation.
  for (const who of ['admin', 'manager', 'purchasing']) {
    await s.p.sql(`INSERT INTO public.rma_tickets (rma_code, created_by) VALUES ($1, $2)`, [`RMA-W-${who}`, s.u[who]]);
  }
  const upsert = (who) => [
    `INSERT INTO public.rma_tickets (rma_code, note) VALUES ($2, $1)
     ON CONFLICT (rma_code) DO UPDATE SET note = EXCLUDED.note, sku = 'X'`,
    ['gộp', `RMA-W-${who}`],
  ];
  const set = (col, value) => [`UPDATE public.rma_tickets SET ${col} = $2 WHERE id = $1`, [id, value]];
  const settled = [
    ['status', 'resolved'],
    ['workflow_status', 'swapped'],
    ['credit_note_amount', 5],
    ['vendor_ap_credit_amount', 5],
    ['note', 'x'],
    ['hold_released', true],
    ['closure_outcome', 'credit_note'],
  ];
  await check([
    ...['admin', 'manager', 'purchasing'].flatMap((who) => [
      [who, insert, 'ok'],
      [who, upsert(who), 'ok'],
      [who, set('sku', 'X'), 'ok'],
      [who, set('supplier_name', 'NCC'), 'ok'],
      [who, set('id', 999), column('id', 'rma_tickets')],
    ]),
    ['accountant', insert, rls('rma_tickets')],
    ['sales', insert, rls('rma_tickets')],
    ['locked', insert, rls('rma_tickets')],
    ...settled.map(([col, value]) => ['accountant', set(col, value), 'ok']),
    ['accountant', set('sku', 'X'), column('sku', 'rma_tickets')],
    ['accountant', set('ticket_type', 'rtv'), column('ticket_type', 'rma_tickets')],
    ['accountant', set('rma_code', 'RMA-9'), column('rma_code', 'rma_tickets')],
    ['sales', set('note', 'x'), 'zero'],
    ['locked', set('note', 'x'), 'zero'],
  ]);
  // The accountant may send the unchanged values of the other columns.
  assert.equal(
    await outcome(s.u.accountant, `UPDATE public.rma_tickets SET note = 'y', sku = sku WHERE id = $1`, [id]),
    'ok',
  );
});

test('rma ticket lines: one array from the roles that open tickets, answered in order; never moved', async () => {
  const [{ id: a }] = await s.p.sql(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-A') RETURNING id`);
  const [{ id: b }] = await s.p.sql(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-B') RETURNING id`);
  const lines = (t) => [
    `INSERT INTO public.rma_ticket_items (rma_id, sku, qty) VALUES ($1, 'A', 1), ($1, 'B', 2), ($1, 'C', 3)`,
    [t],
  ];
  const [{ id: line }] = await s.p.sql(`INSERT INTO public.rma_ticket_items (rma_id, sku) VALUES ($1, 'Z') RETURNING id`, [
    a,
  ]);
  const set = (col, value) => [`UPDATE public.rma_ticket_items SET ${col} = $2 WHERE id = $1`, [line, value]];
  await check([
    ['admin', lines(a), 'ok'],
    ['manager', lines(a), 'ok'],
    ['purchasing', lines(a), 'ok'],
    ['accountant', lines(a), rls('rma_ticket_items')],
    ['sales', lines(a), rls('rma_ticket_items')],
    ['purchasing', set('qty', 4), 'ok'],
    ['purchasing', set('rma_id', b), column('rma_id', 'rma_ticket_items')],
    ['accountant', set('qty', 4), 'zero'],
  ]);
  const returned = await s.p.as(
    s.u.purchasing,
    (query) =>
      query(
        `INSERT INTO public.rma_ticket_items (rma_id, sku, qty) VALUES ($1, 'A', 1), ($1, 'B', 2), ($1, 'C', 3)
         RETURNING id, sku`,
        [b],
      ),
    { rollback: true },
  );
  assert.deepEqual(
    returned.rows.map((r) => r.sku),
    ['A', 'B', 'C'],
  );
  assert.ok(returned.rows[0].id < returned.rows[1].id && returned.rows[1].id < returned.rows[2].id);
});
