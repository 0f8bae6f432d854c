// A quotation's stock take beside the writes of order lines on its items,
// driven step by step so the interleaving that deadlocked now and then
// under load comes every time. A line statement takes a key-share lock on
// each item its lines name, row by row in the lines' order, which nobody
// can know in advance; a third session already holding such a lock on the
// later item (another order's line being written) makes the stock take
// reach its first item, then the line statement its second, before either
// goes on. Whatever the stock take holds on one item while it waits for
// the next must not be a lock a line statement waits for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
const conn = {};
before(async () => {
  s = await scenario();
  for (const name of ['take', 'lines', 'holder']) {
    const c = s.p.client();
    await c.connect();
    // A deadlock, should one come, is told at once.
    await c.query(`SET deadlock_timeout = '100ms'`);
    await c.query(`SET lock_timeout = '10s'`);
    c.pid = (await c.query('SELECT pg_backend_pid() AS pid')).rows[0].pid;
    conn[name] = c;
  }
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0].id;
let serial = 0;
const item = (sku) => one(`INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ($1, 'Vật tư', 1000) RETURNING id`, [sku]);
const order = (code) =>
  one(`INSERT INTO public.sales_orders (so_code, customer_id, total_amount) VALUES ($1, $2, 1000000000) RETURNING id`, [code, s.r.customer]);

const run = (who, statements, client) =>
  s.p.as(s.u[who], async (q) => {
    for (const [text, params] of statements) await q(text, params);
  }, { client }).then(
    () => 'ok',
    (e) => `${e.code} ${e.message}`,
  );

// Until the session waits for a lock or its work has ended.
async function waitsOrEnds(client, work) {
  let ended = false;
  work.then(() => { ended = true; });
  for (let i = 0; i < 500; ++i) {
    if (ended) return 'ended';
    const rows = await s.p.sql(`SELECT 1 FROM pg_stat_activity WHERE pid = $1 AND wait_event_type = 'Lock'`, [client.pid]);
    if (rows.length) return 'waits';
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`session ${client.pid} neither waits nor ends`);
}

// Each path writing order lines on the two items with the later item first.
const CASES = [
  {
    name: 'one INSERT of an order’s lines',
    who: 'admin',
    async setup(c) {
      c.order = await order(`SO-ST-${c.n}`);
    },
    write: (c) => [[`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, item_name, ordered_qty, reserved_qty)
                     VALUES ($1, 1, $3, 'Vật tư', 1, 1), ($1, 2, $2, 'Vật tư', 1, 1)`, [c.order, c.x, c.y]]],
    // Reserved: what the lines hold.
    reserved: [1, 1],
  },
  {
    name: 'the release of an order holding both items',
    who: 'manager',
    async setup(c) {
      c.order = await order(`SO-ST-${c.n}`);
      await s.p.sql(`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, item_name, ordered_qty, reserved_qty)
                     VALUES ($1, 1, $3, 'Vật tư', 2, 2), ($1, 2, $2, 'Vật tư', 2, 2)`, [c.order, c.x, c.y]);
    },
    write: (c) => [[`SELECT public.release_sales_order_reservation($1)`, [c.order]]],
    reserved: [0, 0],
  },
];

test('a stock take and a line write over the same two items, the lines the other way round: both go through', async () => {
  const wrong = [];
  for (const kase of CASES) {
    const c = { n: ++serial };
    c.x = await item(`ST-${c.n}-X`);
    c.y = await item(`ST-${c.n}-Y`);
    assert.ok(c.x < c.y);
    c.code = `BG-ST-${c.n}`;
    const quote = await one(`INSERT INTO public.quotes (quote_code, status) VALUES ($1, 'approved') RETURNING id`, [c.code]);
    await s.p.sql(`INSERT INTO public.quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, quantity)
                   VALUES ($1, 1, $2, $3, 'Vật tư', 1), ($1, 2, $4, $5, 'Vật tư', 1)`, [quote, c.x, `ST-${c.n}-X`, c.y, `ST-${c.n}-Y`]);
    await kase.setup(c);

    await conn.holder.query('BEGIN');
    await conn.holder.query('SELECT 1 FROM public.catalog_items WHERE id = $1 FOR KEY SHARE', [c.y]);
    const take = run('purchasing', [[`SELECT public.deduct_quote_inventory($1, 1)`, [c.code]]], conn.take);
    const steps = [`stock take ${await waitsOrEnds(conn.take, take)}`];
    const lines = run(kase.who, kase.write(c), conn.lines);
    steps.push(`lines ${await waitsOrEnds(conn.lines, lines)}`);
    await conn.holder.query('COMMIT');
    const out = { take: await take, lines: await lines };
    for (const [k, o] of Object.entries(out)) if (o !== 'ok') wrong.push(`${kase.name} (${steps.join(', ')}): ${k}: ${o}`);

    const rows = await s.p.sql(`SELECT stock_qty, reserved_qty FROM public.catalog_items WHERE id = ANY ($1) ORDER BY id`, [[c.x, c.y]]);
    const want = kase.reserved.map((reserved) => ({ stock_qty: 999, reserved_qty: reserved }));
    if (out.take === 'ok' && out.lines === 'ok' && JSON.stringify(rows) !== JSON.stringify(want)) {
      wrong.push(`${kase.name}: items ${JSON.stringify(rows)}, expected ${JSON.stringify(want)}`);
    }
  }
  assert.deepEqual(wrong, []);
});
