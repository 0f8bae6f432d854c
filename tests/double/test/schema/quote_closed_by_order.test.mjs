// A quotation with a live order stays closed whatever path and role asks
// otherwise; an order names only a quotation its writer may read; an old
// approval never carries new prices; the answers state what was stored.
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

const one = async (text, params) => (await s.p.sql(text, params))[0];
const row = (id) => one(`SELECT status, approved_by FROM public.quotes WHERE id = $1`, [id]);
const attempt = (who, text, params) =>
  s.p.q(s.u[who], text, params).then(
    (rows) => ({ ok: rows }),
    (e) => ({ refused: `${e.code} ${e.message}` }),
  );
const line = (price, cost = 1234567, qty = 1) => ({ item_name: 'Máy nén khí', quantity: qty, unit_price: price, cost_price: cost, line_total: price * qty });

async function quote(code, by, { status = 'draft', version = 1, approved = '', lines = [line(1300000)] } = {}) {
  const q = await one(
    `INSERT INTO public.quotes (quote_code, version, status, created_by, approved_by) VALUES ($1, $2, $3, $4, $5) RETURNING id`,
    [code, version, status, by, approved],
  );
  for (const [i, l] of lines.entries()) {
    await s.p.sql(
      `INSERT INTO public.quote_items (quote_id, sort_order, item_name, quantity, unit_price, cost_price, line_total)
       VALUES ($1, $2, $3, $4, $5, $6, $7)`,
      [q.id, i + 1, l.item_name, l.quantity, l.unit_price, l.cost_price, l.line_total],
    );
  }
  return q.id;
}

test('a converted quotation stays approved whichever path and role tries to reopen it', async () => {
  const reopen = [
    ['sales', 'reject', `SELECT public.submit_or_approve_quote($1, 'reject', 'khách hủy')`],
    ['sales', 'return_draft', `SELECT public.submit_or_approve_quote($1, 'return_draft', '')`],
    ['sales', 'submit', `SELECT public.submit_or_approve_quote($1, 'submit', '')`],
    ['manager', 'reject', `SELECT public.submit_or_approve_quote($1, 'reject', 'khách hủy')`],
    ['manager', 'return_draft', `SELECT public.submit_or_approve_quote($1, 'return_draft', '')`],
    ['manager', 'approve', `SELECT public.submit_or_approve_quote($1, 'approve', '')`],
    ['admin', 'submit', `SELECT public.submit_or_approve_quote($1, 'submit', '')`],
    ['manager', 'PATCH expired', `UPDATE public.quotes SET status = 'expired' WHERE id = $1`],
    ['admin', 'PATCH rejected', `UPDATE public.quotes SET status = 'rejected' WHERE id = $1`],
    ['sales', 'PATCH rejected', `UPDATE public.quotes SET status = 'rejected' WHERE id = $1`],
  ];
  const wrong = [];
  for (const [i, [who, path, text]] of reopen.entries()) {
    const id = await quote(`BG-C${i}`, s.u.sales, { lines: [line(1300000, 700000)] });
    const made = await attempt('sales', `INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ($1, $2, 'confirmed')`, [`SO-C${i}`, id]);
    assert.ok(made.ok, `${path}: the order ${JSON.stringify(made)}`);
    assert.equal((await row(id)).status, 'approved', `${path}: closed by its order`);
    const out = await attempt(who, text, [id]);
    // Then the move the first would open the way for.
    await attempt('manager', `UPDATE public.quotes SET status = 'draft' WHERE id = $1`, [id]);
    const after = (await row(id)).status;
    if (after !== 'approved') wrong.push(`${who} ${path}: stored ${after}`);
    const answered = out.ok?.[0]?.submit_or_approve_quote?.status;
    if (answered && answered !== after) wrong.push(`${who} ${path}: answered ${answered}, stored ${after}`);
  }
  assert.deepEqual(wrong, []);
});

test('with an order on version 1, version 2 can be neither reopened nor converted over it', async () => {
  const v1 = await quote('BG-V', s.u.sales, { status: 'sent' });
  const v2 = await quote('BG-V', s.u.sales, { status: 'sent', version: 2 });
  await s.p.q(s.u.admin, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-V1', $1)`, [v1]);
  assert.deepEqual([(await row(v1)).status, (await row(v2)).status], ['approved', 'superseded']);
  await attempt('manager', `SELECT public.submit_or_approve_quote($1, 'return_draft', '')`, [v2]);
  await attempt('manager', `UPDATE public.quotes SET status = 'draft' WHERE id = $1`, [v2]);
  await attempt('admin', `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-V2', $1)`, [v2]);
  await attempt('admin', `SELECT public.mark_quote_converted($1)`, [v2]);
  assert.deepEqual([(await row(v1)).status, (await row(v2)).status], ['approved', 'superseded']);
});

test('an order names only a quotation its writer may read, and a missing id is refused alike', async () => {
  const others = await quote('BG-A', s.u.sales2, { status: 'sent', lines: [line(1300000, 700000)] });
  const [{ id: missing }] = await s.p.sql(`SELECT coalesce(max(id), 0) + 1000 AS id FROM public.quotes`);
  const cases = [
    ['sales', others],
    ['sales', missing],
    ['purchasing', others],
    ['purchasing', missing],
  ];
  const answers = {};
  for (const [i, [who, id]] of cases.entries()) {
    const out = await attempt(who, `INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ($1, $2, 'confirmed')`, [`SO-P${i}`, id]);
    assert.ok(out.refused, `${who} naming ${id === missing ? 'a missing' : 'an unreadable'} quotation: ${JSON.stringify(out)}`);
    (answers[who] ??= []).push(out.refused.replace(`id=${id}`, 'id=<id>'));
  }
  for (const [who, texts] of Object.entries(answers)) assert.equal(texts[0], texts[1], `${who}: the answers differ`);
  // Nor by moving an order of one's own onto it.
  const [{ id: own }] = await s.p.q(s.u.sales, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-P-OWN') RETURNING id`);
  assert.ok((await attempt('purchasing', `UPDATE public.sales_orders SET quote_id = $2 WHERE id = $1`, [own, others])).refused);
  // The owner's quotation is still the owner's to move.
  const back = await s.p.q(s.u.sales2, `SELECT public.submit_or_approve_quote($1, 'reject', 'thử')`, [others]);
  assert.equal(back[0].submit_or_approve_quote.status, 'rejected');
  assert.equal((await row(others)).status, 'rejected');
  // The Manager may still name any quotation.
  assert.ok((await attempt('manager', `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-P-M', $1)`, [others])).ok);
});

test('a return to draft clears the approval, and new lines void it', async () => {
  const { u, p } = s;
  // Waiting for approval at 1.300.000 against a cost of 1.234.567.
  await p.sql(`UPDATE public.company_settings SET min_margin_pct = 10`);
  const id = await quote('BG-AP', u.sales, { status: 'draft' });
  const submitted = await p.q(u.sales, `SELECT public.submit_or_approve_quote($1, 'submit', '')`, [id]);
  assert.equal(submitted[0].submit_or_approve_quote.status, 'pending_approval');
  await p.q(u.manager, `SELECT public.submit_or_approve_quote($1, 'approve', '')`, [id]);
  assert.equal((await row(id)).approved_by, 'Minh Quản Lý');
  // Sales may not take an approved quotation back to draft itself.
  assert.ok((await attempt('sales', `SELECT public.submit_or_approve_quote($1, 'return_draft', '')`, [id])).refused);
  assert.equal((await row(id)).approved_by, 'Minh Quản Lý');

  // The Manager's return clears it.
  const pending = await quote('BG-AP2', u.sales, { status: 'pending_approval', approved: 'Minh Quản Lý' });
  const back = await p.q(u.manager, `SELECT public.submit_or_approve_quote($1, 'return_draft', 'sửa giá')`, [pending]);
  assert.equal(back[0].submit_or_approve_quote.status, 'draft');
  assert.deepEqual(await row(pending), { status: 'draft', approved_by: '' });

  // A draft that kept an old approval: Sales writes 100 × 1 đ and converts.
  const kept = await quote('BG-AP3', u.sales, { status: 'draft', approved: 'Minh Quản Lý' });
  await p.q(u.sales, `SELECT public.replace_quote_items($1, $2::jsonb)`, [kept, JSON.stringify([line(1, 0, 100)])]);
  assert.equal((await row(kept)).approved_by, '', 'new lines void the approval');
  await attempt('sales', `INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ('SO-AP3', $1, 'confirmed')`, [kept]);
  await attempt('sales', `SELECT public.mark_quote_converted($1)`, [kept]);
  assert.equal((await row(kept)).status, 'draft', 'converted at 1 đ without a new approval');

  // The same lines sent again are no change; a new discount is.
  const same = await quote('BG-AP4', u.sales, { status: 'draft', approved: 'Minh Quản Lý' });
  await p.q(u.manager, `SELECT public.replace_quote_items($1, $2::jsonb)`, [same, JSON.stringify([line(1300000)])]);
  assert.equal((await row(same)).approved_by, 'Minh Quản Lý');
  await p.q(u.sales, `UPDATE public.quotes SET discount_type = 'percent', discount_value = 50 WHERE id = $1`, [same]);
  assert.equal((await row(same)).approved_by, '');
});

test('a quotation with a live order takes no line change; the same lines keep their order lines', async () => {
  const { u, p } = s;
  const id = await quote('BG-L', u.sales, { status: 'draft', lines: [line(110000, 50000, 2)] });
  const [{ id: qi }] = await p.sql(`SELECT id FROM public.quote_items WHERE quote_id = $1`, [id]);
  const [{ id: so }] = await p.q(u.admin, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-L', $1) RETURNING id`, [id]);
  await p.sql(`INSERT INTO public.sales_order_items (so_id, quote_item_id, item_name, ordered_qty) VALUES ($1, $2, 'Máy nén khí', 2)`, [so, qi]);
  const edits = [
    ['sales', [line(110000, 50000, 5), { item_name: 'Van', quantity: 1, unit_price: 110000, line_total: 110000 }]],
    ['manager', [line(110000, 50000, 5)]],
    ['admin', []],
  ];
  for (const [who, lines] of edits) {
    const out = await attempt(who, `SELECT public.replace_quote_items($1, $2::jsonb)`, [id, JSON.stringify(lines)]);
    // Sales meets the closed status first; the others the live order.
    assert.match(out.refused ?? '', who === 'sales' ? /^42501 / : /^42501 Báo giá BG-L đã chốt thành Đơn hàng \(SO\)/,
      `${who}: ${JSON.stringify(out)}`);
  }
  const again = await p.q(u.manager, `SELECT public.replace_quote_items($1, $2::jsonb)`, [id, JSON.stringify([line(110000, 50000, 2)])]);
  assert.equal(again[0].replace_quote_items, 1);
  const [{ quote_item_id: link }] = await p.sql(`SELECT quote_item_id FROM public.sales_order_items WHERE so_id = $1`, [so]);
  assert.equal(link, qi, 'the order line still names its quotation line');
  // Once the order is cancelled the lines are free again.
  await p.sql(`UPDATE public.sales_orders SET status = 'cancelled' WHERE id = $1`, [so]);
  const freed = await p.q(u.manager, `SELECT public.replace_quote_items($1, $2::jsonb)`, [id, JSON.stringify([line(110000, 50000, 5)])]);
  assert.equal(freed[0].replace_quote_items, 1);
});
