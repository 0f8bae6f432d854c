// Calls that write the same rows take them in one fixed order, so two of
// them at the same moment queue instead of one dying on a deadlock (40P01):
// a voucher's orders by id, a catalog batch's items by SKU, a deletion
// batch's rows by table and key, whatever order the request lists them in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
const orders = [];
const skus = ['LK-A', 'LK-B', 'LK-C', 'LK-D'];
let clients = [];

before(async () => {
  s = await scenario();
  for (let i = 1; i <= 4; ++i) {
    const [row] = await s.p.sql(
      `INSERT INTO public.sales_orders (so_code, customer_id, total_amount) VALUES ($1, $2, 1000000000000) RETURNING id`,
      [`SO-LK-${i}`, s.r.customer],
    );
    orders.push(row.id);
  }
  await s.p.sql(
    `INSERT INTO public.catalog_items (sku, name, stock_qty) SELECT unnest($1::text[]), 'Vật tư', 5`,
    [skus],
  );
  for (let i = 0; i < 64; ++i) {
    const c = s.p.client();
    await c.connect();
    // A deadlock, should one come, is told at once instead of after a second.
    await c.query(`SET deadlock_timeout = '100ms'`);
    clients.push(c);
  }
});
after(async () => {
  await s.p.drop();
});

let round = 0;
const shuffled = (list) => {
  const out = [...list];
  for (let i = out.length - 1; i > 0; --i) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
};

// Each workload: who calls, and the statement for a list of keys in the
// order given.
const WORKLOADS = {
  'voucher allocations': {
    who: 'accountant',
    keys: () => orders,
    call: (ids) => [
      `SELECT public.record_payment_voucher_v2('ar', 'multi', 0, '', $1, '', $2, '2027-01-02', '', '', '', '', NULL, $3::jsonb)`,
      [s.r.customer, ids.length * 1000, JSON.stringify(ids.map((id) => ({ ref_type: 'so', ref_id: id, allocated_amount: 1000 })))],
    ],
  },
  'catalog upserts': {
    who: 'purchasing',
    keys: () => skus,
    call: (list) => [
      'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
      [JSON.stringify(list.map((sku) => ({ sku, name: `Vật tư ${sku} ${++round}`, unit: 'Cái', stock_qty: 1 })))],
    ],
  },
  'deletion batches': {
    who: 'admin',
    // Items that stay (changed after the deletion time) and quotations
    // that are gone already: the rows locked are the deletion records.
    keys: () => [...skus.map((k) => ['catalog', k.toLowerCase()]), ['quote', 'BG-LK-1:1'], ['quote', 'BG-LK-2:1'],
                 ['customer', 'cloud:999999']],
    call: (list) => {
      const at = new Date(Date.UTC(2020, 0, 1) + ++round * 1000).toISOString();
      return [
        'SELECT public.apply_sync_tombstones($1::jsonb)',
        [JSON.stringify(list.map(([entity_type, entity_key]) => ({ entity_type, entity_key, deleted_at: at })))],
      ];
    },
  },
};

const run = (w, list, client) => {
  const [text, params] = w.call(list);
  return s.p.as(s.u[w.who], (q) => q(text, params), { client }).then(
    () => 'ok',
    (e) => `${e.code} ${e.message}`,
  );
};

for (const [name, w] of Object.entries(WORKLOADS)) {
  test(`${name}: two calls in opposite orders at the same moment both pass`, async () => {
    const keys = w.keys();
    const outcomes = [];
    for (let i = 0; i < 15; ++i) {
      outcomes.push(...(await Promise.all([run(w, keys, clients[0]), run(w, [...keys].reverse(), clients[1])])));
    }
    assert.deepEqual(outcomes.filter((o) => o !== 'ok'), [], name);
  });

  for (const n of [24, 64]) {
    test(`${name}: ${n} calls at once in any order all pass`, async () => {
      const keys = w.keys();
      const outcomes = await Promise.all(clients.slice(0, n).map((c) => run(w, shuffled(keys), c)));
      assert.deepEqual(outcomes.filter((o) => o !== 'ok'), [], `${name}, ${n} calls`);
    });
  }
}

test('the orders end with what the vouchers allocated to them', async () => {
  const paid = await s.p.sql(
    `SELECT so.paid_amount::bigint AS paid,
            (SELECT coalesce(sum(a.allocated_amount), 0)::bigint FROM public.payment_allocations a
              WHERE a.ref_type = 'so' AND a.ref_id = so.id) AS allocated
       FROM public.sales_orders so WHERE so.id = ANY ($1) ORDER BY so.id`,
    [orders],
  );
  for (const row of paid) assert.equal(row.paid, row.allocated);
  assert.ok(paid.every((row) => row.allocated > 0));
});

test('in key order a batch still means what its request order said', async () => {
  // One SKU twice: the later copy wins, as when the batch ran in its order.
  await s.p.q(s.u.purchasing, 'SELECT public.upsert_catalog_items_metadata($1::jsonb)', [
    JSON.stringify([
      { sku: 'ZZ-DUP', name: 'bản đầu' },
      { sku: 'AA-1', name: 'khác' },
      { sku: ' zz-dup ', name: 'bản sau' },
    ]),
  ]);
  assert.deepEqual(await s.p.sql(`SELECT sku, name FROM public.catalog_items WHERE lower(btrim(sku)) = 'zz-dup'`), [
    { sku: 'zz-dup', name: 'bản sau' },
  ]);
  // A refusal names the element by its place in the request.
  const e = await s.p.fails(s.u.purchasing, 'SELECT public.upsert_catalog_items_metadata($1::jsonb)', [
    JSON.stringify([{ sku: 'ZZ-2', stock_qty: 1 }, { sku: 'AA-2', stock_qty: 'NaN' }]),
  ]);
  assert.equal(e.message, 'Giá trị "NaN" của stock_qty ở phần tử thứ 2 không phải là một số hữu hạn.');
  // Deletions keep the latest time of a key given twice, whatever the order.
  await s.p.q(s.u.admin, 'SELECT public.apply_sync_tombstones($1::jsonb)', [
    JSON.stringify([
      { entity_type: 'catalog', entity_key: 'gone-1', deleted_at: '2031-01-01T00:00:00Z' },
      { entity_type: 'catalog', entity_key: 'gone-1', deleted_at: '2030-01-01T00:00:00Z' },
    ]),
  ]);
  assert.deepEqual(
    await s.p.sql(`SELECT deleted_at FROM public.deleted_records WHERE entity_key = 'gone-1'`),
    [{ deleted_at: '2031-01-01T00:00:00Z' }],
  );
});
