// The conversion's rules as the server applies them, from the table the
// program's tests read too (tests/cases/quote_conversion_rules.json): the
// order of each role arrives, the role asks for the mark, and the quotation
// is closed or stays as it was. Then a converted quotation stays closed
// whatever a later write of another user carries.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const rules = JSON.parse(readFileSync(new URL('../../../cases/quote_conversion_rules.json', import.meta.url), 'utf8'));

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const statusOf = async (id) => (await one(`SELECT status FROM public.quotes WHERE id = $1`, [id])).status;

async function quoteFor(code, creator, { status, approved, policy }) {
  const q = await one(
    `INSERT INTO public.quotes (quote_code, status, created_by, approved_by) VALUES ($1, $2, $3, $4) RETURNING id`,
    [code, status, creator, approved ? 'Minh Quản Lý' : ''],
  );
  const line = rules.policies[policy];
  await s.p.sql(
    `INSERT INTO public.quote_items (quote_id, item_name, quantity, unit_price, cost_price, floor_price)
     VALUES ($1, 'Máy nén khí', 1, $2, $3, $4)`,
    [q.id, line.unit_price, line.cost_price, line.floor_price],
  );
  return q.id;
}

// The conversion as an installation of that role sends it: its order, then
// the mark. Either may be refused; what counts is the quotation afterwards.
async function convert(who, quoteId, code) {
  try {
    await s.p.q(who, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ($1, $2)`, [`SO-${code}`, quoteId]);
  } catch {
    return;
  }
  try {
    await s.p.q(who, 'SELECT public.mark_quote_converted($1)', [quoteId]);
  } catch {
    // refused by the mark: the quotation tells
  }
}

test('every role, status, approval and pricing of the shared table', async () => {
  const seen = new Set();
  for (const [i, c] of rules.cases.entries()) {
    const who = s.u[c.role];
    assert.ok(who, `${c.name}: no user of role ${c.role}`);
    // A Sales user converts its own quotation; the others convert a Sales user's.
    const key = JSON.stringify([c.role, c.status, c.approved, c.policy]);
    if (seen.has(key)) continue;  // the copy's costs are the installation's business, not the server's
    seen.add(key);
    const code = `BG-R${i}`;
    const id = await quoteFor(code, s.u.sales, c);
    await convert(who, id, code);
    const after = await statusOf(id);
    const got = after === 'approved' ? 'closes' : 'refused';
    assert.equal(got, c.server, `${c.name}: status ${c.status} became ${after}`);
    if (got === 'refused') assert.equal(after, c.status, `${c.name}: a refusal leaves the status`);
  }
});

test('the table keeps its promise: wherever the program converts, the server closes', () => {
  for (const c of rules.cases) {
    if (c.program === 'converts') assert.equal(c.server, 'closes', c.name);
  }
});

test('the order of an Admin closes a quotation that another user had edited back to draft first', async () => {
  const { u, p } = s;
  const id = await quoteFor('BG-60', u.sales, { status: 'draft', approved: false, policy: 'passes' });
  // Sales edits the notes; the Admin's order arrives after it, without the
  // Admin's own status (its copy was the older).
  await p.q(u.sales, `UPDATE public.quotes SET notes = 'giao trước 10h', status = 'draft' WHERE id = $1`, [id]);
  await p.q(u.admin, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-60', $1)`, [id]);
  assert.equal(await statusOf(id), 'approved');
  // A later write of the old open status keeps the edit and the closure.
  const cases = [
    ['admin', 'draft'],
    ['manager', 'sent'],
    ['admin', 'negotiating'],
    ['manager', 'pending_approval'],
  ];
  for (const [who, status] of cases) {
    await p.q(u[who], `UPDATE public.quotes SET status = $2, notes = $3 WHERE id = $1`, [id, status, `${who} ${status}`]);
    const row = await one(`SELECT status, notes FROM public.quotes WHERE id = $1`, [id]);
    assert.deepEqual(row, { status: 'approved', notes: `${who} ${status}` }, `${who} writing ${status}`);
  }
  // A cancelled order no longer holds it: the quotation may be reopened.
  await p.sql(`UPDATE public.sales_orders SET status = 'cancelled' WHERE so_code = 'SO-60'`);
  await p.q(u.admin, `UPDATE public.quotes SET status = 'draft' WHERE id = $1`, [id]);
  assert.equal(await statusOf(id), 'draft');
});

test('a Sales user’s order closes only its own quotation, and only within the policy', async () => {
  const { u, p } = s;
  const own = await quoteFor('BG-70', u.sales, { status: 'sent', approved: false, policy: 'passes' });
  const others = await quoteFor('BG-71', u.sales2, { status: 'sent', approved: false, policy: 'passes' });
  const below = await quoteFor('BG-72', u.sales, { status: 'draft', approved: false, policy: 'below_floor' });
  for (const [code, id] of [['SO-70', own], ['SO-72', below]]) {
    await p.q(u.sales, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ($1, $2)`, [code, id]);
  }
  // Naming another user's quotation (if the row rules let the order in at all).
  await p.q(u.sales, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-71', $1)`, [others]).catch(() => {});
  assert.deepEqual(
    [await statusOf(own), await statusOf(others), await statusOf(below)],
    ['approved', 'sent', 'draft'],
  );
});
