// A catalog item's edit is written only onto the version it was made on.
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
  sku, name: `Tên ${sku}`, category: '', unit: 'Cái', sell_price: 200, floor_price: 150, stock_qty: 0,
  min_stock_qty: 0, serial_tracked: false, preferred_supplier_id: null, bin_location: '', custom_fields: {},
  description: '', image_hash: '', updated_at: '2026-01-01T00:00:00Z', ...extra,
});
const stamp = async (sku) =>
  (await s.p.sql(`SELECT public.app_utc_text(updated_at) AS at FROM public.catalog_items WHERE sku = $1`, [sku]))[0].at;
const price = async (sku) =>
  (await s.p.sql(`SELECT sell_price::int AS p FROM public.catalog_items WHERE sku = $1`, [sku]))[0].p;

test('an edit onto the version the item still stands on is written', async () => {
  await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item('V-1')])]);
  const base = await stamp('V-1');
  const sent = await s.p.q(s.u.purchasing, UPSERT, [JSON.stringify([item('V-1', { sell_price: 250, base_updated_at: base })])]);
  assert.equal(sent[0].r, 1);
  assert.equal(await price('V-1'), 250);
  assert.notEqual(await stamp('V-1'), base, 'the write is a version of its own');
});

test('an edit made on a version another user replaced since writes nothing of its batch and names the item', async () => {
  await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item('V-2'), item('V-3')])]);
  const base2 = await stamp('V-2');
  const base3 = await stamp('V-3');
  // Another user saves V-2 first.
  await s.p.q(s.u.admin, UPSERT, [JSON.stringify([item('V-2', { sell_price: 300, base_updated_at: base2 })])]);
  const e = await s.p.fails(s.u.manager, UPSERT, [JSON.stringify([
    item('V-2', { sell_price: 260, base_updated_at: base2 }),
    item('V-3', { sell_price: 270, base_updated_at: base3 }),
  ])]);
  assert.equal(e.code, 'P0001');
  assert.equal(e.hint, 'catalog_item_version_moved');
  assert.equal(e.detail, 'V-2');
  assert.match(e.message, /V-2 đã được người khác lưu trên Cloud/);
  assert.equal(await price('V-2'), 300, "the first save stays");
  assert.equal(await price('V-3'), 200, 'nothing of the batch is written');
  assert.equal(await stamp('V-3'), base3);
});

test('an item without a base is written as before; one with a base that does not read is refused', async () => {
  await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item('V-4')])]);
  await s.p.q(s.u.admin, UPSERT, [JSON.stringify([item('V-4', { sell_price: 300 })])]);
  for (const [base, p] of [[undefined, 310], ['', 320]]) {
    const extra = base === undefined ? { sell_price: p } : { sell_price: p, base_updated_at: base };
    await s.p.q(s.u.manager, UPSERT, [JSON.stringify([item('V-4', extra)])]);
    assert.equal(await price('V-4'), p, String(base));
  }
  // Taken as none, it wrote over whatever another user had saved.
  for (const base of ['hôm qua', 42]) {
    const e = await s.p.fails(s.u.manager, UPSERT, [JSON.stringify([item('V-4', { sell_price: 330, base_updated_at: base })])]);
    assert.equal(e.code, '22023', String(base));
    assert.match(e.message, /^Phiên bản gửi kèm \(base_updated_at\) của vật tư V-4 ở phần tử thứ 1 không phải là một thời điểm hợp lệ\.$/, e.message);
    assert.equal(await price('V-4'), 320, `${base}: nothing written`);
  }
});
