// The commit's recount of the items' reservations: each item's count stays
// the exact sum of its live lines through releases, partial releases, line
// edits, savepoints, early checks and two writers at once; a release of
// 10,000 lines spends little of its time on the recount, however the
// session planned its earlier, smaller writes, and its commit's work on the
// order grows with its lines, not with their square.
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

const item = async (sku, stock = 1000000) =>
  (await s.p.sql(`INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ($1, 'Vật tư', $2) RETURNING id`, [sku, stock]))[0].id;
const order = async (who, code) =>
  (await s.p.q(s.u[who], `INSERT INTO public.sales_orders (so_code) VALUES ($1) RETURNING id`, [code]))[0].id;
// Every item whose stored count is not the sum of the lines naming it (by
// id, or by SKU for a line without one).
const miscounted = async (ids) =>
  s.p.sql(
    `SELECT c.sku, c.reserved_qty AS stored,
            (SELECT coalesce(sum(greatest(l.reserved_qty, 0)), 0) FROM public.sales_order_items l
              WHERE l.catalog_item_id = c.id
                 OR (l.catalog_item_id IS NULL AND lower(btrim(l.sku)) = lower(btrim(c.sku)))) AS lines
       FROM public.catalog_items c WHERE c.id = ANY ($1)
      ORDER BY c.id`,
    [ids],
  ).then((rows) => rows.filter((r) => Math.abs(r.stored - r.lines) > 1e-6));
const lines = (so, rows) =>
  `INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) VALUES ` +
  rows.map(([id, sku, ordered, reserved], i) => `(${so}, ${i + 1}, ${id ?? 'NULL'}, '${sku}', 'Vật tư', ${ordered}, ${reserved})`).join(', ');
const run = (who, texts, client) =>
  s.p.as(s.u[who], async (q) => {
    for (const t of [texts].flat()) await q(t);
  }, { client }).then(
    () => 'ok',
    (e) => `${e.code} ${e.message}`,
  );

test('each item counts exactly what its lines hold after every kind of write', async () => {
  const x = await item('RC-X');
  const y = await item('RC-Y');
  const z = await item('RC-Z');
  const items = [x, y, z];
  const a = await order('manager', 'SO-RC-A');
  const b = await order('manager', 'SO-RC-B');
  const c = await order('manager', 'SO-RC-C');
  const release = (so, cancel = false) => `SELECT public.release_sales_order_reservation(${so}, ${cancel}, 'Thử')`;
  const cases = [
    ['lines by id and by SKU only, in one statement', 'manager',
     lines(a, [[x, 'RC-X', 5, 5], [y, 'RC-Y', 4, 4], [null, ' rc-z ', 3, 3], [null, 'RC-Y', 2, 2]])],
    ['one statement per line, as a REST call posts a list', 'manager',
     [lines(b, [[x, 'RC-X', 7, 7]]), lines(b, [[null, 'RC-Z', 6, 6]]), lines(b, [[y, 'RC-Y', 1, 1]])]],
    ['a partial release: some lines lowered, one to 0', 'manager',
     [`UPDATE public.sales_order_items SET reserved_qty = reserved_qty - 1 WHERE so_id = ${a} AND sort_order <= 2`,
      `UPDATE public.sales_order_items SET reserved_qty = 0 WHERE so_id = ${a} AND sort_order = 4`]],
    ['a line raised within its order', 'manager',
     `UPDATE public.sales_order_items SET reserved_qty = 1e9 WHERE so_id = ${b} AND catalog_item_id = ${x}`],
    // A line's item, SKU and order are the owner's to change (no request
    // may), as a catalog merge or a repair does.
    ['a line ordering more and raised, and one moved from an item to another', null,
     [`UPDATE public.sales_order_items SET reserved_qty = 7, ordered_qty = 7 WHERE so_id = ${b} AND catalog_item_id = ${y}`,
      `UPDATE public.sales_order_items SET catalog_item_id = ${y}, sku = 'RC-Y' WHERE so_id = ${b} AND catalog_item_id = ${x}`]],
    ['a SKU-only line given its item, and another line its SKU changed', null,
     [`UPDATE public.sales_order_items SET catalog_item_id = ${z} WHERE so_id = ${a} AND sku = ' rc-z '`,
      `UPDATE public.sales_order_items SET sku = 'RC-X' WHERE so_id = ${b} AND sku = 'RC-Z'`]],
    ['lines written in a savepoint rolled back, then others kept', 'manager',
     ['SAVEPOINT s1', lines(c, [[x, 'RC-X', 50, 50], [null, 'RC-Y', 40, 40]]), 'ROLLBACK TO SAVEPOINT s1',
      lines(c, [[z, 'RC-Z', 2, 2]])]],
    ['the recount checked early, then more lines in the same transaction', 'manager',
     ['SET CONSTRAINTS ALL IMMEDIATE', lines(c, [[x, 'RC-X', 3, 3]]), lines(c, [[null, 'rc-y', 4, 4]]),
      'SET CONSTRAINTS ALL DEFERRED', lines(c, [[y, 'RC-Y', 1, 1]])]],
    ['an order released whole', 'purchasing', release(a)],
    ['an order released and cancelled', 'purchasing', release(b, true)],
    ['lines deleted (by the owner: no request may delete one)', null,
     `DELETE FROM public.sales_order_items WHERE so_id = ${c} AND sort_order = 1`],
    ['an order deleted with its lines', null, `DELETE FROM public.sales_orders WHERE id = ${c}`],
  ];
  const wrong = [];
  for (const [name, who, texts] of cases) {
    const got = who ? await run(who, texts) : await s.p.sql([texts].flat().join('; ')).then(() => 'ok', (e) => e.message);
    if (got !== 'ok') wrong.push(`${name}: ${got}`);
    for (const m of await miscounted(items)) wrong.push(`${name}: ${m.sku} stored ${m.stored}, lines ${m.lines}`);
  }
  assert.deepEqual(wrong, []);
  const [{ held }] = await s.p.sql('SELECT sum(reserved_qty) AS held FROM public.catalog_items WHERE id = ANY ($1)', [items]);
  assert.equal(held, 0, 'every order released or gone');
});

test('a release and new lines at once, over the same items in opposite orders, leave the counts exact', async () => {
  const x = await item('RC-RX');
  const y = await item('RC-RY');
  const clients = [];
  for (let i = 0; i < 2; ++i) {
    const c = s.p.client();
    await c.connect();
    await c.query(`SET deadlock_timeout = '100ms'`);
    clients.push(c);
  }
  const wrong = [];
  for (let round = 1; round <= 10; ++round) {
    const so1 = await order('manager', `SO-RC-R1-${round}`);
    const so2 = await order('admin', `SO-RC-R2-${round}`);
    await run('manager', lines(so1, [[x, 'RC-RX', 3, 3], [null, 'RC-RY', 2, 2], [y, 'RC-RY', 1, 1]]));
    const workloads = [
      [`SELECT public.release_sales_order_reservation(${so1})`,
       [lines(so2, [[y, 'RC-RY', 2, 2]]), lines(so2, [[x, 'RC-RX', 2, 2]])]],
      [`UPDATE public.sales_order_items SET reserved_qty = 1 WHERE so_id = ${so2}`,
       [lines(so1, [[null, 'rc-rx', 4, 4]]), lines(so1, [[y, 'RC-RY', 4, 4]])]],
    ];
    for (const [first, second] of workloads) {
      const out = await Promise.all([run('purchasing', first, clients[0]), run('manager', second, clients[1])]);
      wrong.push(...out.filter((o) => o !== 'ok').map((o) => `round ${round}: ${o}`));
      for (const m of await miscounted([x, y])) wrong.push(`round ${round}: ${m.sku} stored ${m.stored}, lines ${m.lines}`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('a release of 10,000 lines recounts its items once, and locks and touches its order in proportion', async () => {
  const x = await item('RC-NHIEU', 100000);
  const warm = await order('manager', 'SO-RC-NHIEU-0');
  const c = s.p.client();
  await c.connect();
  await c.query(`SET track_functions = 'all'`);
  // The session's first writes are small ones, so any plan it caches is
  // planned for a handful of lines.
  assert.equal(await run('manager', lines(warm, [[x, 'RC-NHIEU', 2, 1], [x, 'RC-NHIEU', 2, 1]]), c), 'ok');
  assert.equal(await run('manager', `UPDATE public.sales_order_items SET reserved_qty = 2 WHERE so_id = ${warm}`, c), 'ok');
  assert.equal(await run('purchasing', `SELECT public.release_sales_order_reservation(${warm})`, c), 'ok');

  // What the session's functions spent on a release, from the statistics
  // flushed before and after it.
  const watched = ['app_recount_line_reservations', 'app_recount_noted_reservations',
                   'app_lock_noted_line_parents', 'app_touch_parent', 'app_now'];
  const spent = async () => {
    await c.query('SELECT pg_stat_force_next_flush()');
    await c.query('SELECT 1');
    await c.query('SELECT pg_stat_clear_snapshot()');
    const { rows } = await c.query(
      `SELECT f.funcname AS fn, f.calls::int AS calls, f.total_time AS ms FROM pg_stat_user_functions f
        WHERE f.schemaname = 'public' AND f.funcname = ANY ($1)`, [watched]);
    return Object.fromEntries(watched.map((fn) => [fn, rows.find((r) => r.fn === fn) ?? { calls: 0, ms: 0 }]));
  };
  const release = async (n) => {
    const so = await order('manager', `SO-RC-NHIEU-${n}`);
    assert.equal(await run('manager',
      `INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
       SELECT ${so}, g, ${x}, 'RC-NHIEU', 'Vật tư', 2, 1 FROM generate_series(1, ${n}) g`, c), 'ok');
    const before = await spent();
    const started = process.hrtime.bigint();
    const [{ r }] = await s.p.as(s.u.purchasing,
      (q) => q('SELECT public.release_sales_order_reservation($1) AS r', [so]), { client: c }).then((x) => x.rows);
    const whole = Number(process.hrtime.bigint() - started) / 1e6;
    const after = await spent();
    assert.equal(r.released_lines, n);
    assert.deepEqual(await miscounted([x]), []);
    const fn = Object.fromEntries(watched.map((f) => [f, { calls: after[f].calls - before[f].calls, ms: after[f].ms - before[f].ms }]));
    console.log(`release of ${n} lines: ${whole.toFixed(0)} ms; ` +
                watched.map((f) => `${f} ${fn[f].calls}× ${fn[f].ms.toFixed(0)} ms`).join(', '));
    return fn;
  };
  const small = await release(1000);
  const large = await release(10000);

  // One statement notes its items, one check at commit recounts them (it
  // was one check per line), and the recount's share stays small: 260 ms
  // with the check per line here; a pairing planned as a join for the
  // session's small writes took 9 s.
  assert.deepEqual([large.app_recount_line_reservations.calls, large.app_recount_noted_reservations.calls], [1, 1]);
  const recount = large.app_recount_line_reservations.ms + large.app_recount_noted_reservations.ms;
  assert.ok(recount < 150, `the recount of a 10,000-line release took ${recount.toFixed(0)} ms`);
  // The commit's lock of the order, once per line, costs in proportion to
  // the lines: each check scanned the notes of every line before (10 times
  // the lines took 37 times as long, 10 times now).
  const lock = (f) => Math.max(f.app_lock_noted_line_parents.ms, 5);
  assert.ok(lock(large) < 20 * lock(small),
    `the order's lock: ${small.app_lock_noted_line_parents.ms.toFixed(0)} ms for 1,000 lines, ` +
    `${large.app_lock_noted_line_parents.ms.toFixed(0)} ms for 10,000`);
  // Each line's touch of the order is handed the time: preparing the
  // clock twice within each touch took it to 1.5 s (0.5 s now).
  assert.ok(large.app_touch_parent.ms < 1000, `the order's touches took ${large.app_touch_parent.ms.toFixed(0)} ms`);
});
