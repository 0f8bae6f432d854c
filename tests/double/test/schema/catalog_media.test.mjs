// The catalog batch of the synchronisation and the picture bucket's policies.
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

const UPSERT = `SELECT public.upsert_catalog_items_metadata($1::jsonb) AS r`;
const item = (sku, extra = {}) => ({
  sku, name: `Tên ${sku}`, category: '', unit: '', cost_price: 100, latest_sourcing_cost: 0, sell_price: 200,
  floor_price: 150, cost_updated_at: '', stock_qty: 7, min_stock_qty: 1, serial_tracked: false,
  preferred_supplier_id: null, bin_location: 'K1', custom_fields: { brand: 'Bosch' }, description: '',
  image_hash: '', updated_at: '2026-01-01T00:00:00Z', ...extra,
});

test('only admin, manager and purchasing send catalog batches; a locked account reaches nothing', async () => {
  const refused = 'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền cập nhật danh mục vật tư lên Cloud.';
  for (const who of ['sales', 'accountant']) {
    const e = await s.p.fails(s.u[who], UPSERT, [JSON.stringify([item('X-1')])]);
    assert.equal(e.message, refused, who);
  }
  const locked = await s.p.fails(s.u.locked, UPSERT, [JSON.stringify([item('X-1')])]);
  assert.match(locked.message, /bị khóa/);
  assert.deepEqual(await s.p.sql(`SELECT count(*)::int AS n FROM public.catalog_items WHERE sku = 'X-1'`), [{ n: 0 }]);
});

test('a new item starts at the sent stock; an existing one keeps the stock the ledger gave it', async () => {
  const sent = await s.p.q(s.u.purchasing, UPSERT, [JSON.stringify([item('Kho-1', { stock_qty: 12 })])]);
  assert.equal(sent[0].r, 1);
  const [made] = await s.p.sql(`SELECT id, stock_qty, unit, custom_fields FROM public.catalog_items WHERE sku = 'Kho-1'`);
  assert.deepEqual({ stock: made.stock_qty, unit: made.unit, fields: made.custom_fields },
                   { stock: 12, unit: 'Cái', fields: { brand: 'Bosch' } });
  // Another installation posts a movement; then a stale copy of the item comes.
  await s.p.q(s.u.manager, `SELECT public.record_inventory_movement('kho-1', 'out', 5, '', '', 'ev-1', NULL) AS r`);
  await s.p.q(s.u.admin, UPSERT, [JSON.stringify([item(' KHO-1 ', { stock_qty: 12, sell_price: 999 })])]);
  const rows = await s.p.sql(`SELECT id, sku, stock_qty, sell_price FROM public.catalog_items
                               WHERE lower(btrim(sku)) = 'kho-1'`);
  assert.deepEqual(rows, [{ id: made.id, sku: 'KHO-1', stock_qty: 7, sell_price: 999 }]);
});

test('two SKUs differing only in letter case in one batch reach one item; a blank SKU is refused whole', async () => {
  await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item('Hoa-2', { name: 'Một' }), item('HOA-2', { name: 'Hai' })])]);
  assert.deepEqual(await s.p.sql(`SELECT name FROM public.catalog_items WHERE lower(sku) = 'hoa-2'`), [{ name: 'Hai' }]);
  const e = await s.p.fails(s.u.manager, UPSERT, [JSON.stringify([item('Ok-3'), item('  ')])]);
  assert.match(e.message, /SKU/);
  assert.deepEqual(await s.p.sql(`SELECT count(*)::int AS n FROM public.catalog_items WHERE sku = 'Ok-3'`), [{ n: 0 }]);
  // The index keeps a direct insert from making a second item of a key.
  const dup = await s.p.fails(s.u.admin, `INSERT INTO public.catalog_items (sku, name) VALUES (' hoa-2', 'x')`);
  assert.ok(['23505', '42501'].includes(dup.code), dup.code);
});

test('the picture bucket: admin, manager and purchasing write; every active role reads', async () => {
  const insert = `INSERT INTO storage.objects (bucket_id, name) VALUES ('product-media', $1)`;
  for (const who of ['admin', 'manager', 'purchasing']) await s.p.q(s.u[who], insert, [`h-${who}`]);
  for (const who of ['sales', 'accountant', 'locked']) {
    const e = await s.p.fails(s.u[who], insert, [`h-${who}`]);
    assert.equal(e.code, '42501', who);
  }
  for (const who of ['sales', 'accountant', 'purchasing']) {
    const rows = await s.p.q(s.u[who], `SELECT name FROM storage.objects WHERE bucket_id = 'product-media' ORDER BY name`);
    assert.deepEqual(rows.map((r) => r.name), ['h-admin', 'h-manager', 'h-purchasing'], who);
  }
  assert.deepEqual(await s.p.q(s.u.locked, `SELECT name FROM storage.objects`), []);
  assert.deepEqual(await s.p.sql(`SELECT public FROM storage.buckets WHERE id = 'product-media'`), [{ public: false }]);
});

test('a batch replaces a stored cost only with a cost stamped later than the stored one', async () => {
  const stamp = '2026-06-01T08:00:00Z';
  const later = '2026-06-02T08:00:00Z';
  const noCost = (sku, extra = {}) => {
    const r = item(sku, extra);
    delete r.cost_price;
    delete r.latest_sourcing_cost;
    delete r.cost_updated_at;
    return r;
  };
  const cases = [
    { name: 'no cost keys (a name edit)', sent: (k) => noCost(k, { name: 'Đổi tên' }), cost: 6000000, at: stamp },
    { name: 'a wiped copy: cost 0, blank stamp', sent: (k) => item(k, { cost_price: 0, cost_updated_at: '' }),
      cost: 6000000, at: stamp },
    { name: 'a stale copy: older stamp', sent: (k) => item(k, { cost_price: 0, cost_updated_at: '2026-05-01T00:00:00Z' }),
      cost: 6000000, at: stamp },
    { name: 'the same stamp again', sent: (k) => item(k, { cost_price: 1, cost_updated_at: stamp }), cost: 6000000, at: stamp },
    { name: 'an unreadable stamp is refused', sent: (k) => item(k, { cost_price: 1, cost_updated_at: 'hôm qua' }),
      cost: 6000000, at: stamp, refused: true },
    { name: 'a null cost with a later stamp', sent: (k) => item(k, { cost_price: null, cost_updated_at: later }),
      cost: 6000000, at: stamp },
    { name: 'a cost changed later', sent: (k) => item(k, { cost_price: 5500000, latest_sourcing_cost: 5400000, cost_updated_at: later }),
      cost: 5500000, at: later, sourcing: 5400000 },
    { name: 'a cost changed to 0 later', sent: (k) => item(k, { cost_price: 0, cost_updated_at: later }), cost: 0, at: later, sourcing: 0 },
  ];
  let n = 0;
  for (const c of cases) {
    const sku = `GV-${++n}`;
    await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item(sku, { cost_price: 6000000, latest_sourcing_cost: 5900000,
                                                                     cost_updated_at: stamp })])]);
    for (const who of ['admin', 'manager', 'purchasing']) {
      if (c.refused) {
        const e = await s.p.fails(s.u[who], UPSERT, [JSON.stringify([c.sent(sku)])]);
        assert.equal(e.code, '22007', c.name);
      } else {
        await s.p.q(s.u[who], UPSERT, [JSON.stringify([c.sent(sku)])]);
      }
    }
    const [row] = await s.p.sql(`SELECT name, cost_price::bigint AS cost, latest_sourcing_cost::bigint AS sourcing,
                                        cost_updated_at AS at, sell_price::bigint AS sell
                                   FROM public.catalog_items WHERE sku = $1`, [sku]);
    assert.deepEqual({ cost: Number(row.cost), at: row.at, sourcing: Number(row.sourcing) },
                     { cost: c.cost, at: c.at, sourcing: c.sourcing ?? 5900000 }, c.name);
    // The rest of the item follows the batch whatever its cost did.
    assert.equal(row.name, c.sent(sku).name, c.name);
  }
  // A new item still starts at what the batch gives, its cost absent or not.
  await s.p.q(s.u.purchasing, UPSERT, [JSON.stringify([noCost('GV-moi'), item('GV-moi-2', { cost_price: 700 })])]);
  assert.deepEqual(await s.p.sql(`SELECT sku, cost_price::int AS cost FROM public.catalog_items
                                   WHERE sku IN ('GV-moi', 'GV-moi-2') ORDER BY sku`),
                   [{ sku: 'GV-moi', cost: 0 }, { sku: 'GV-moi-2', cost: 700 }]);
});
