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
