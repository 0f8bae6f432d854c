// replace_quote_items: the lines of a quotation replaced in one transaction,
// by the roles and on the rows the quotation's update policy allows.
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

const REPLACE = 'SELECT public.replace_quote_items($1, $2::jsonb) AS r';
const lines = async (quoteId) =>
  (await s.p.sql('SELECT sort_order, sku, item_name, unit, cost_price FROM public.quote_items WHERE quote_id = $1 ORDER BY sort_order, id', [quoteId]))
    .map((l) => `${l.sort_order}:${l.sku}:${l.item_name}:${l.unit}:${l.cost_price}`)
    .join(' | ');
const item = (sku, name, extra = {}) => ({ quote_id: 0, sort_order: 0, sku, item_name: name, unit: '', quantity: 2, unit_price: 100, cost_price: 70, ...extra });

test('the lines are replaced whole, and the quotation moves', async () => {
  const q = s.r.qNobody;
  await s.p.sql(`UPDATE public.quotes SET updated_at = '2020-01-01T00:00:00Z' WHERE id = $1`, [q]);
  const [{ r }] = await s.p.q(s.u.manager, REPLACE, [q, JSON.stringify([item('A', 'Máy A', { sort_order: 5 }), item('', 'Công')])]);
  assert.equal(r, 2);
  assert.equal(await lines(q), '2::Công:Cái:70 | 5:A:Máy A:Cái:70');
  const [moved] = await s.p.sql(`SELECT updated_at > '2020-01-02T00:00:00Z' AS moved FROM public.quotes WHERE id = $1`, [q]);
  assert.equal(moved.moved, true);

  // An empty list leaves no line.
  await s.p.q(s.u.admin, REPLACE, [q, '[]']);
  assert.equal(await lines(q), '');
});

test('a failing line leaves the old lines', async () => {
  const q = s.r.qNobody;
  await s.p.q(s.u.admin, REPLACE, [q, JSON.stringify([item('KEEP', 'Giữ')])]);
  const e = await s.p.fails(s.u.admin, REPLACE, [q, JSON.stringify([item('NEW', 'Mới'), item('BAD', 'Sai', { quantity: 'nhiều' })])]);
  assert.ok(e.code, 'refused');
  assert.equal(await lines(q), '1:KEEP:Giữ:Cái:70');
});

test('who may replace which quotation', async () => {
  const body = JSON.stringify([item('S', 'Của Sales')]);
  const refusal = async (who, quoteId) => {
    const e = await s.p.fails(s.u[who], REPLACE, [quoteId, body]);
    return `${e.code} ${e.message}`;
  };
  const notFound = (id) => `P0001 Không tìm thấy báo giá id=${id} trên Cloud.`;
  const cases = [
    ['purchasing', s.r.qNobody, '42501 Tài khoản hiện tại không có quyền cập nhật chi tiết báo giá.'],
    ['accountant', s.r.qNobody, '42501 Tài khoản hiện tại không có quyền cập nhật chi tiết báo giá.'],
    ['locked', s.r.qSales, '42501 Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.'],
    ['sales', s.r.qSales2, notFound(s.r.qSales2)],
    ['sales', 999999, notFound(999999)],
    ['manager', 0, 'P0001 Mã báo giá (quote_id) không hợp lệ.'],
  ];
  for (const [who, q, expected] of cases) assert.equal(await refusal(who, q), expected, `${who} on ${q}`);
  assert.equal(await lines(s.r.qSales2), '0::Dòng:Cái:0', 'another Sales user’s lines stay');

  // Sales on its own draft: accepted, costs never taken from Sales.
  const [{ r }] = await s.p.q(s.u.sales, REPLACE, [s.r.qSales, body]);
  assert.equal(r, 1);
  assert.equal(await lines(s.r.qSales), '1:S:Của Sales:Cái:0');

  // Once sent it is no longer Sales' to change.
  for (const status of ['sent', ' Approved ', 'superseded']) {
    await s.p.sql('UPDATE public.quotes SET status = $2 WHERE id = $1', [s.r.qSales, status]);
    assert.equal(
      await refusal('sales', s.r.qSales),
      '42501 Kinh doanh không thể sửa chi tiết báo giá đã gửi, đã duyệt hoặc đã được thay thế.',
      status,
    );
  }
  assert.equal(await lines(s.r.qSales), '1:S:Của Sales:Cái:0');
  await s.p.sql(`UPDATE public.quotes SET status = 'draft' WHERE id = $1`, [s.r.qSales]);
});

test('a line stored without a cost takes its catalog item’s, whoever writes it; Sales still reads 0', async () => {
  const [{ id: drill }] = await s.p.sql(`INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost)
                                         VALUES ('GV-KHOAN', 'Máy khoan', 6000000, 5900000) RETURNING id`);
  await s.p.sql(`INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost)
                 VALUES ('GV-VAN', 'Van', 0, 450000), ('GV-CONG', 'Công lắp', 0, 0)`);
  const cases = [
    { name: 'by catalog id, from Sales', who: 'sales', line: { catalog_item_id: drill, sku: '' }, cost: 6000000 },
    { name: 'by SKU in another case, from Sales', who: 'sales', line: { sku: ' gv-khoan ' }, cost: 6000000 },
    { name: 'an item with only a sourcing cost', who: 'sales', line: { sku: 'GV-VAN' }, cost: 450000 },
    { name: 'an item without any cost', who: 'sales', line: { sku: 'GV-CONG' }, cost: 0 },
    { name: 'no catalog item', who: 'sales', line: { sku: 'NGOAI-DM' }, cost: 0 },
    { name: 'a Manager line without a cost', who: 'manager', line: { sku: 'GV-KHOAN', cost_price: 0 }, cost: 6000000 },
    { name: 'a Manager line with its own cost', who: 'manager', line: { sku: 'GV-KHOAN', cost_price: 5000000 }, cost: 5000000 },
  ];
  for (const c of cases) {
    const q = c.who === 'sales' ? s.r.qSales : s.r.qNobody;
    await s.p.q(s.u[c.who], REPLACE, [q, JSON.stringify([item('', 'Dòng', { cost_price: 0, ...c.line })])]);
    const [stored] = await s.p.sql('SELECT cost_price::bigint AS cost FROM public.quote_items WHERE quote_id = $1', [q]);
    assert.equal(Number(stored.cost), c.cost, c.name);
  }
  await s.p.q(s.u.sales, REPLACE, [s.r.qSales, JSON.stringify([item('GV-KHOAN', 'Máy khoan', { cost_price: 0 })])]);
  const masked = await s.p.q(s.u.sales, 'SELECT cost_price::bigint AS cost FROM public.quote_items_safe WHERE quote_id = $1', [s.r.qSales]);
  assert.deepEqual(masked.map((l) => Number(l.cost)), [0], 'Sales reads no cost');

  // The order Sales makes: its lines take the catalog's cost as well.
  const [{ id: so }] = await s.p.q(s.u.sales, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-GV') RETURNING id`);
  await s.p.q(s.u.sales, `INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name,
                          ordered_qty, estimated_cost_price) VALUES ($1, 1, $2, 'GV-KHOAN', 'Máy khoan', 2, 0),
                          ($1, 2, NULL, 'NGOAI-DM', 'Ngoài', 1, 0)`, [so, drill]);
  const orderLines = await s.p.sql(`SELECT estimated_cost_price::bigint AS cost FROM public.sales_order_items
                                     WHERE so_id = $1 ORDER BY sort_order`, [so]);
  assert.deepEqual(orderLines.map((l) => Number(l.cost)), [6000000, 0]);
  const maskedOrder = await s.p.q(s.u.sales, `SELECT estimated_cost_price::bigint AS cost FROM public.sales_order_items_safe
                                             WHERE so_id = $1 ORDER BY sort_order`, [so]);
  assert.deepEqual(maskedOrder.map((l) => Number(l.cost)), [0, 0]);
});
