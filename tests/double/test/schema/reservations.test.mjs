// An item's reserved count is the sum of what its order lines hold, exact
// whatever two writers do at once, and no one writer can push it out of its
// bounds: a line holds from 0 to what it orders. Two real sessions race
// here, 20 rounds each.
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
    // A deadlock, should one come, is told at once.
    await c.query(`SET deadlock_timeout = '100ms'`);
    clients.push(c);
  }
});
after(async () => {
  await s.p.drop();
});

const item = async (sku, stock = 1000) =>
  (await s.p.sql(`INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ($1, 'Vật tư', $2) RETURNING id`, [sku, stock]))[0].id;
const order = async (who, code) =>
  (await s.p.q(s.u[who], `INSERT INTO public.sales_orders (so_code) VALUES ($1) RETURNING id`, [code]))[0].id;
const counted = async (id) => {
  const [r] = await s.p.sql(
    `SELECT c.reserved_qty AS stored,
            (SELECT coalesce(sum(l.reserved_qty), 0) FROM public.sales_order_items l
              WHERE l.catalog_item_id = c.id
                 OR (l.catalog_item_id IS NULL AND lower(btrim(l.sku)) = lower(btrim(c.sku)))) AS lines
       FROM public.catalog_items c WHERE c.id = $1`,
    [id],
  );
  return r;
};
const lines = (so, rows) =>
  `INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) VALUES ` +
  rows.map(([id, sku, ordered, reserved], i) => `(${so}, ${i + 1}, ${id ?? 'NULL'}, '${sku}', 'Vật tư', ${ordered}, ${reserved})`).join(', ');
// One statement, or several in one transaction (a REST call posts a list
// one element at a time).
const run = (who, text, client) =>
  s.p.as(s.u[who], async (q) => {
    for (const t of [text].flat()) await q(t);
  }, { client }).then(
    () => 'ok',
    (e) => `${e.code} ${e.message}`,
  );

test('a line holds no more than it orders and no less than 0, so one user cannot block an item', async () => {
  const x = await item('GC-CHAN');
  const soSales = await order('sales', 'SO-GC-CHAN-1');
  const soSalesBig = await order('sales', 'SO-GC-CHAN-3');
  const soAdmin = await order('admin', 'SO-GC-CHAN-2');
  const held = async (so) =>
    (await s.p.sql('SELECT reserved_qty FROM public.sales_order_items WHERE so_id = $1 ORDER BY id', [so])).map((r) => r.reserved_qty);
  const cases = [
    ['Sales posts a line of 10 reserving 10^12 and one reserving below 0', 'sales', soSales,
     lines(soSales, [[x, 'GC-CHAN', 10, 1e12], [x, 'GC-CHAN', 5, -7]]), [10, 0], 10],
    ['a line raised to 10^12 holds its order', 'manager', soSales,
     `UPDATE public.sales_order_items SET reserved_qty = 1e12 WHERE so_id = ${soSales}`, [10, 5], 15],
    ['its order lowered (by the owner: no request may), a line holds the new order', null, soSales,
     `UPDATE public.sales_order_items SET ordered_qty = 3 WHERE so_id = ${soSales}`, [3, 3], 6],
    // Each line also holds no more than the stock of 1,000 the others leave.
    ['lines of 10^12 each: the first takes what the stock leaves, the second nothing', 'sales', soSalesBig,
     lines(soSalesBig, [[x, 'GC-CHAN', 1e12, 1e12], [x, 'GC-CHAN', 1e12, 1e12]]), [994, 0], 1000],
  ];
  for (const [name, who, so, text, expected, count] of cases) {
    assert.equal(who ? await run(who, text) : (await s.p.sql(text), 'ok'), 'ok', name);
    assert.deepEqual(await held(so), expected, name);
    assert.equal((await counted(x)).stored, count, name);
  }
  // Admin's later line on the item goes through, holding what is left, and
  // the count stays the lines' sum.
  assert.equal(await run('admin', lines(soAdmin, [[x, 'GC-CHAN', 2, 2]])), 'ok');
  assert.deepEqual(await counted(x), { stored: 1000, lines: 1000 });
  await s.p.sql(`DELETE FROM public.sales_order_items WHERE so_id = $1`, [soSalesBig]);
  assert.deepEqual(await counted(x), { stored: 6, lines: 6 });
});

test('two writers at once: the count is the sum of the lines, and opposite orders do not deadlock', async () => {
  const x = await item('GC-X');
  const y = await item('GC-Y');
  const z = await item('GC-Z');
  const so1 = await order('admin', 'SO-GC-R1');
  const so2 = await order('manager', 'SO-GC-R2');
  const rounds = [];
  for (let round = 1; round <= 20; ++round) {
    const workloads = [
      // One line each on one item.
      [lines(so1, [[x, 'GC-X', 1, 1]]), lines(so2, [[x, 'GC-X', 2, 2]])],
      // Two items, in opposite orders, one by id and one by SKU only.
      [lines(so1, [[x, 'GC-X', 1, 1], [y, 'GC-Y', 1, 1], [null, ' gc-z ', 1, 1]]),
       lines(so2, [[null, 'GC-Z', 1, 1], [y, 'GC-Y', 3, 3], [x, 'GC-X', 3, 3]])],
      // The same, one statement per line, as a REST call posts them.
      [[lines(so1, [[x, 'GC-X', 1, 1]]), lines(so1, [[y, 'GC-Y', 1, 1]]), lines(so1, [[null, 'gc-z', 1, 1]])],
       [lines(so2, [[null, 'GC-Z', 2, 2]]), lines(so2, [[y, 'GC-Y', 2, 2]]), lines(so2, [[x, 'GC-X', 2, 2]])]],
      // A release against new lines.
      [`UPDATE public.sales_order_items SET reserved_qty = reserved_qty / 2 WHERE so_id = ${so1}`,
       lines(so2, [[y, 'GC-Y', 1, 1], [x, 'GC-X', 1, 1]])],
    ];
    for (const [a, b] of workloads) {
      const out = await Promise.all([run('admin', a, clients[0]), run('manager', b, clients[1])]);
      rounds.push(...out.filter((o) => o !== 'ok').map((o) => `round ${round}: ${o}`));
    }
    for (const [name, id] of [['X', x], ['Y', y], ['Z', z]]) {
      const c = await counted(id);
      if (Math.abs(c.stored - c.lines) > 1e-6) rounds.push(`round ${round}: ${name} stored ${c.stored}, lines ${c.lines}`);
    }
  }
  assert.deepEqual(rounds, []);
});

test('a write of many lines on one item costs in proportion to its lines', async () => {
  const x = await item('GC-NHIEU', 100000);
  const timed = async (n, code) => {
    const so = await order('manager', code);
    const started = process.hrtime.bigint();
    await s.p.as(s.u.manager, (q) =>
      q(`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
         SELECT $1, g, $2, 'GC-NHIEU', 'Vật tư', 2, 1 FROM generate_series(1, $3) g`, [so, x, n]),
    );
    const insert = Number(process.hrtime.bigint() - started) / 1e6;
    const releaseStarted = process.hrtime.bigint();
    const [{ r }] = await s.p.q(s.u.purchasing, 'SELECT public.release_sales_order_reservation($1) AS r', [so]);
    const release = Number(process.hrtime.bigint() - releaseStarted) / 1e6;
    assert.equal(r.released_lines, n);
    assert.equal(r.released_qty, n);
    return { insert, release };
  };
  await timed(1000, 'SO-NHIEU-0');
  const small = await timed(1000, 'SO-NHIEU-1');
  const large = await timed(10000, 'SO-NHIEU-2');
  console.log(`1,000 lines: insert ${small.insert.toFixed(0)} ms, release ${small.release.toFixed(0)} ms; ` +
              `10,000 lines: insert ${large.insert.toFixed(0)} ms, release ${large.release.toFixed(0)} ms`);
  assert.deepEqual(await counted(x), { stored: 0, lines: 0 });
  // Ten times the lines: well under a hundred times the time (the square;
  // the recount of each line's item took 31 and 25 times as long), and
  // within seconds on a loaded machine (it took 13 s and 39 s).
  for (const step of ['insert', 'release']) {
    assert.ok(large[step] < 10000, `${step} of 10,000 lines took ${large[step]} ms`);
    assert.ok(large[step] < 20 * Math.max(small[step], 20), `${step}: ${small[step]} ms for 1,000, ${large[step]} ms for 10,000`);
  }
});

test('a request cannot plant or empty the notes its commit recounts from', async () => {
  const x = await item('GC-TAM');
  const so = await order('manager', 'SO-GC-TAM');
  const [{ id: voucher }] = await s.p.sql(
    `INSERT INTO public.payment_records (direction, ref_type, ref_id, ref_code, amount, status)
     VALUES ('ar', 'multi', 0, 'PT-TAM', 5000, 'posted') RETURNING id`);
  const cases = [
    ['zarem_reservation_items', 'manager', lines(so, [[x, 'GC-TAM', 3, 3]])],
    // The row that queues the commit's recount once per transaction.
    ['zarem_reservation_recount', 'manager', lines(so, [[x, 'GC-TAM', 3, 3]])],
    ['zarem_line_parents', 'manager', lines(so, [[x, 'GC-TAM', 3, 3]])],
    ['zarem_allocation_orders', 'accountant',
     `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (${voucher}, 'so', ${so}, 1000)`],
  ];
  for (const [table, who, write] of cases) {
    // A session of its own each, so no table of the name exists yet.
    const client = s.p.client();
    await client.connect();
    const got = await s.p.as(s.u[who], async (q) => {
      await q(`CREATE TEMPORARY TABLE ${table} (a int8, b text)`);
      await q(write);
      await q(`DELETE FROM pg_temp.${table}`);
    }, { client }).then(() => 'ok', (e) => `${e.code} ${e.message}`);
    assert.equal(got, `42501 Bảng tạm ${table} của phiên không do máy chủ tạo; không ghi tiếp được.`, table);
  }
  assert.deepEqual(await counted(x), { stored: 0, lines: 0 });
  const [{ paid }] = await s.p.sql('SELECT paid_amount AS paid FROM public.sales_orders WHERE id = $1', [so]);
  assert.equal(paid, 0);
});
