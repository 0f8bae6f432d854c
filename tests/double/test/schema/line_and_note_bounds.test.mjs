// What a request writes on its own rows stays within what the program
// itself would write: a line reserves only stock no one else holds, a kept
// void line is the server's own text, a discount's kind has one spelling,
// a line's quantity is not below 0, an order's paid sum is bounded as a
// sum, a quotation's version starts at 1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
const clients = [];
before(async () => {
  s = await scenario();
  for (let i = 0; i < 2; ++i) {
    const c = s.p.client();
    await c.connect();
    await c.query(`SET deadlock_timeout = '100ms'`);
    clients.push(c);
  }
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const outcome = (who, texts, client) =>
  s.p.as(s.u[who], async (q) => {
    for (const [t, p] of texts) await q(t, p);
  }, { client }).then(() => 'ok', (e) => `${e.code} ${e.message}`);
const item = async (sku, stock) =>
  (await one(`INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ($1, 'Vật tư', $2) RETURNING id`, [sku, stock])).id;
const order = async (who, code) =>
  (await s.p.q(s.u[who], `INSERT INTO public.sales_orders (so_code) VALUES ($1) RETURNING id`, [code]))[0].id;
const line = (so, itemId, ordered, reserved) => [
  `INSERT INTO public.sales_order_items (so_id, catalog_item_id, item_name, ordered_qty, reserved_qty)
   VALUES ($1, $2, 'Vật tư', $3, $4)`,
  [so, itemId, ordered, reserved],
];
const counted = (id) =>
  one(`SELECT c.reserved_qty AS stored,
              (SELECT coalesce(sum(l.reserved_qty), 0) FROM public.sales_order_items l
                WHERE l.catalog_item_id = c.id
                   OR (l.catalog_item_id IS NULL AND lower(btrim(l.sku)) = lower(btrim(c.sku)))) AS lines
         FROM public.catalog_items c WHERE c.id = $1`, [id]);
const held = async (so) =>
  (await s.p.sql('SELECT reserved_qty FROM public.sales_order_items WHERE so_id = $1 ORDER BY id', [so])).map((r) => r.reserved_qty);

test('a line reserves only the stock the other lines leave, and the count is their sum', async () => {
  const items = [await item('GH-1', 20), await item('GH-2', 20), await item('GH-3', 20)];
  const soSales = await order('sales', 'SO-GH-1');
  assert.equal(await outcome('sales', items.map((x) => line(soSales, x, 1e12, 1e12))), 'ok');
  assert.deepEqual(await held(soSales), [20, 20, 20]);
  const x = items[0];
  assert.deepEqual(await counted(x), { stored: 20, lines: 20 });
  const soAdmin = await order('admin', 'SO-GH-2');
  const soManager = await order('manager', 'SO-GH-3');
  const cases = [
    // [name, who, statements, order, its lines, the item's count]
    ['nothing left: an Admin line reserves 0', 'admin', [line(soAdmin, x, 2, 2)], soAdmin, [0], 20],
    ['stock raised by 5: the next line takes 5 of 8', 'manager', [line(soManager, x, 8, 8)], soManager, [5], 25, 25],
    ['a line lowered frees its stock for a raise in the same write', 'manager',
     [[`UPDATE public.sales_order_items SET reserved_qty = 10 WHERE so_id = $1 AND catalog_item_id = $2`, [soSales, x]],
      [`UPDATE public.sales_order_items SET reserved_qty = 8 WHERE so_id = $1`, [soManager]]], soManager, [8], 18],
    ['stock lowered below what is held: the lines keep what they held', 'admin',
     [[`UPDATE public.sales_order_items SET reserved_qty = 2 WHERE so_id = $1`, [soAdmin]]], soAdmin, [0], 18, 4],
  ];
  for (const [name, who, texts, so, expected, count, stock] of cases) {
    if (stock !== undefined) await s.p.sql('UPDATE public.catalog_items SET stock_qty = $2 WHERE id = $1', [x, stock]);
    assert.equal(await outcome(who, texts), 'ok', name);
    assert.deepEqual(await held(so), expected, name);
    assert.deepEqual(await counted(x), { stored: count, lines: count }, name);
  }
  // The other items read only what their stock holds.
  for (const other of items.slice(1)) assert.deepEqual(await counted(other), { stored: 20, lines: 20 });
});

test('a session that raised no line still releases and deletes lines', async () => {
  const x = await item('GH-FRESH', 20);
  const so = await order('manager', 'SO-GH-FRESH');
  assert.equal(await outcome('manager', [line(so, x, 5, 5), line(so, x, 4, 4)]), 'ok');
  const cases = [
    ['a line lowered by a request', 'admin', `UPDATE public.sales_order_items SET reserved_qty = 1 WHERE so_id = $1 AND ordered_qty = 5`, 5],
    ['a line deleted by the owner', null, `DELETE FROM public.sales_order_items WHERE so_id = $1 AND ordered_qty = 4`, 1],
  ];
  for (const [name, who, text, count] of cases) {
    // A session of its own each: none of its writes raised a line before.
    const client = s.p.client();
    await client.connect();
    const got = who ? await outcome(who, [[text, [so]]], client)
      : await client.query(text, [so]).then(() => 'ok', (e) => `${e.code} ${e.message}`);
    assert.equal(got, 'ok', name);
    assert.deepEqual(await counted(x), { stored: count, lines: count }, name);
  }
});

test('two writers at once never reserve more than the stock between them', async () => {
  const problems = [];
  for (let round = 1; round <= 20; ++round) {
    const x = await item(`GH-R-${round}`, 20);
    const y = await item(`GH-S-${round}`, 20);
    const so1 = await order('admin', `SO-GH-R-${round}-1`);
    const so2 = await order('manager', `SO-GH-R-${round}-2`);
    const out = await Promise.all([
      outcome('admin', [line(so1, x, 15, 15), line(so1, y, 15, 15)], clients[0]),
      outcome('manager', [line(so2, y, 15, 15), line(so2, x, 15, 15)], clients[1]),
    ]);
    problems.push(...out.filter((o) => o !== 'ok').map((o) => `round ${round}: ${o}`));
    for (const [name, id] of [['X', x], ['Y', y]]) {
      const c = await counted(id);
      if (c.stored !== c.lines || c.lines > 20) problems.push(`round ${round}: ${name} stored ${c.stored}, lines ${c.lines}`);
    }
  }
  assert.deepEqual(problems, []);
});

test('a void line sent back keeps none of the client’s padding', async () => {
  const cases = [
    { name: 'a Sales order by the Accountant', table: 'sales_orders', writer: 'accountant', direction: 'ar', ref: 'so' },
    { name: 'a Sales order by Purchasing', table: 'sales_orders', writer: 'purchasing', direction: 'ar', ref: 'so' },
    { name: 'a purchase order by the Accountant', table: 'purchase_orders', writer: 'accountant', direction: 'ap', ref: 'po' },
  ];
  // Every table that keeps void lines is one of the cases.
  const tables = (await s.p.sql(`SELECT DISTINCT tgrelid::regclass::text AS t FROM pg_trigger
                                  WHERE tgfoid = 'public.app_keep_void_note_lines'::regproc ORDER BY 1`)).map((r) => r.t);
  assert.deepEqual(tables, [...new Set(cases.map((c) => `${c.table}`))].sort());
  let n = 0;
  for (const c of cases) {
    const code = `VP-${++n}`;
    const id = c.table === 'sales_orders'
      ? (await one(`INSERT INTO public.sales_orders (so_code, note) VALUES ($1, 'Giao buổi sáng') RETURNING id`, [code])).id
      : (await one(`INSERT INTO public.purchase_orders (po_code, note) VALUES ($1, 'Giao buổi sáng') RETURNING id`, [code])).id;
    const pay = (await one(`INSERT INTO public.payment_records (direction, ref_type, ref_id, amount) VALUES ($1, $2, $3, 5000000) RETURNING id`,
      [c.direction, c.ref, id])).id;
    await s.p.q(s.u.accountant, 'SELECT public.void_payment_record_rpc($1, $2)', [pay, 'Nhập trùng']);
    const stored = (await one(`SELECT note FROM public.${c.table} WHERE id = $1`, [id])).note;
    const voidLine = stored.split('\n')[1];
    assert.ok(voidLine.startsWith('[Hủy chứng từ '), c.name);
    const padded = `Giao buổi sáng\n${' '.repeat(10)}${voidLine}${' '.repeat(3000000)}`;
    assert.equal(await outcome(c.writer, [[`UPDATE public.${c.table} SET note = $2 WHERE id = $1`, [id, padded]]]), 'ok', c.name);
    assert.equal((await one(`SELECT note FROM public.${c.table} WHERE id = $1`, [id])).note, stored, c.name);
  }
});

test('a discount’s kind is stored in one spelling or refused', async () => {
  const refused = (v) =>
    `23514 Loại chiết khấu "${v}" không hợp lệ: chỉ nhận "amount" (số tiền) hoặc "percent" (phần trăm).`;
  const cases = [
    ['amount', 5000000, 'amount'],
    ['Amount', 5000000, 'amount'],
    [' amount', 5000000, 'amount'],
    ['AMOUNT\u00a0', 5000000, 'amount'],
    ['Percent', 10, 'percent'],
    [' percent ', 10, 'percent'],
    ['', 10, 'percent'],
    ['số tiền', 10, refused('số tiền')],
    ['amounts', 10, refused('amounts')],
  ];
  for (const [kind, value, expected] of cases) {
    const got = await outcome('sales', [[`UPDATE public.quotes SET discount_type = $2, discount_value = $3 WHERE id = $1`,
      [s.r.qSales, kind, value]]]);
    const stored = (await one('SELECT discount_type FROM public.quotes WHERE id = $1', [s.r.qSales])).discount_type;
    assert.equal(got === 'ok' ? stored : got, expected, JSON.stringify(kind));
  }
  // A percent of 5,000,000 whatever its spelling.
  const over = await outcome('sales', [[`UPDATE public.quotes SET discount_type = 'PERCENT', discount_value = 5000000 WHERE id = $1`, [s.r.qSales]]]);
  assert.match(over, /^22023 Giá trị 5000000 của cột discount_value/);
});

test('a quotation or order line quantity below 0 is refused on every path', async () => {
  const refused = (v, c, t) => `22023 Giá trị ${v} của cột ${c} (bảng ${t}) nằm ngoài khoảng cho phép từ 0 đến 1000000000000.`;
  const cases = [
    ['a Sales quotation line of -0,5 at 0 đ', 'sales',
     ['SELECT public.replace_quote_items($1, $2::jsonb)',
      [s.r.qSales, JSON.stringify([{ item_name: 'Máy', quantity: 1, unit_price: 1300000 }, { item_name: 'Bù', quantity: -0.5, unit_price: 0 }])]],
     refused(-0.5, 'quantity', 'quote_items')],
    ['the lines replaced with one of -1', 'sales',
     ['SELECT public.replace_quote_items($1, $2::jsonb)',
      [s.r.qSales, JSON.stringify([{ item_name: 'Máy', quantity: 10, unit_price: 1000000 }, { item_name: 'Bù', quantity: -1, unit_price: 5000000 }])]],
     refused(-1, 'quantity', 'quote_items')],
    ['an order line of -10^12', 'sales',
     [`INSERT INTO public.sales_order_items (so_id, item_name, ordered_qty) VALUES ($1, 'Bù', -1e12)`, [s.r.soSales]],
     refused(-1e12, 'ordered_qty', 'sales_order_items')],
    ['a purchase order line of -1', 'purchasing',
     [`INSERT INTO public.purchase_order_items (po_id, item_name, ordered_qty) VALUES ($1, 'Van', -1)`, [s.r.po]],
     refused(-1, 'ordered_qty', 'purchase_order_items')],
    ['a line of 0 is taken', 'sales',
     ['SELECT public.replace_quote_items($1, $2::jsonb)', [s.r.qSales, JSON.stringify([{ item_name: 'Tặng', quantity: 0 }])]], 'ok'],
  ];
  for (const [name, who, statement, expected] of cases) {
    assert.equal(await outcome(who, [statement]), expected, name);
  }
  // From the owner too.
  await assert.rejects(s.p.sql(`UPDATE public.quote_items SET quantity = -1 WHERE quote_id = $1`, [s.r.qSales]), { code: '22023' });
});

test('an order’s paid sum is bounded as a sum, and a version starts at 1', async () => {
  const so = (await one(`INSERT INTO public.sales_orders (so_code, total_amount) VALUES ('SO-GH-PAY', 1000000000000) RETURNING id`)).id;
  const voucher = (direction, ref, id, k) => [
    `SELECT public.record_payment_voucher_v2($1, $2, $3, '', NULL, '', 600000000000, '', '', '', '', '', $4, '[]'::jsonb)`,
    [direction, ref, id, `ev-gh-${direction}-${k}`]];
  for (const k of [1, 2]) assert.equal(await outcome('accountant', [voucher('ar', 'so', so, k)]), 'ok', `receipt ${k}`);
  assert.equal((await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [so])).paid_amount, 1200000000000);
  const po = (await one(`INSERT INTO public.purchase_orders (po_code, total_amount) VALUES ('PO-GH-PAY', 1000000000000) RETURNING id`)).id;
  for (const k of [1, 2]) assert.equal(await outcome('accountant', [voucher('ap', 'po', po, k)]), 'ok', `payment ${k}`);
  assert.equal((await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [po])).ap_paid_amount, 1200000000000);

  const refused = (v) => `23514 Phiên bản báo giá ${v} không hợp lệ: phiên bản bắt đầu từ 1.`;
  const cases = [
    [-7, refused(-7)],
    [0, refused(0)],
    [1, 'ok'],
    [3, 'ok'],
  ];
  for (const [v, expected] of cases) {
    assert.equal(await outcome('sales', [[`INSERT INTO public.quotes (quote_code, version) VALUES ('BG-GH-V${v}', $1)`, [v]]]), expected, `insert ${v}`);
    assert.equal(await outcome('sales', [[`UPDATE public.quotes SET version = $2 WHERE id = $1`, [s.r.qSales, v]]]), expected, `update ${v}`);
  }
});
