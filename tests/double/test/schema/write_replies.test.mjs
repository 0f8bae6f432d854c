// A write answers with what it did: the version it left an item at and
// whether the cost it carried was taken.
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
const REPORT = `SELECT public.upsert_catalog_items_metadata($1::jsonb, true) AS r`;
const at = (who, when, text, params) =>
  s.p.as(who, async (query) => {
    await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [when]);
    return (await query(text, params)).rows;
  });
const row = async (sku) =>
  (await s.p.sql(`SELECT id::int AS id, updated_at, cost_price::int AS cost FROM public.catalog_items WHERE sku = $1`,
    [sku]))[0];
const stamp = async (sku) =>
  (await s.p.sql(`SELECT updated_at FROM public.catalog_items WHERE sku = $1`, [sku]))[0].updated_at;

test('the report names each item with the version the write left and whether its cost was kept', async () => {
  const STORED = '2027-01-03T08:00:00Z';
  const cases = [
    // The sender's clock against the server's: two hours and ten seconds
    // behind, none, two minutes ahead.
    { name: 'onto the stored cost, stamped 2 h behind', stamp: '2027-01-03T06:00:00Z', base: STORED, kept: true, cost: 620 },
    { name: 'onto the stored cost, stamped 10 s behind', stamp: '2027-01-03T07:59:50Z', base: STORED, kept: true, cost: 620 },
    { name: 'onto the stored cost, stamped as the server', stamp: '2027-01-03T09:00:00Z', base: STORED, kept: true, cost: 620 },
    { name: 'onto the stored cost, stamped 120 s ahead', stamp: '2027-01-03T09:02:00Z', base: STORED, kept: true, cost: 620 },
    { name: 'another user set a cost first, stamped 2 h behind', stamp: '2027-01-03T06:00:00Z', base: '2027-01-02T08:00:00Z', kept: false, cost: 650 },
    { name: 'another user set a cost first, stamped 120 s ahead', stamp: '2027-01-03T09:02:00Z', base: '2027-01-02T08:00:00Z', kept: false, cost: 650 },
    { name: 'no cost sent', stamp: undefined, base: undefined, kept: true, cost: 650 },
  ];
  let n = 0;
  for (const c of cases) {
    const sku = `WR-${++n}`;
    await at(s.u.manager, '2027-01-03T08:30:00Z', UPSERT,
      [JSON.stringify([{ sku, name: sku, cost_price: 650, latest_sourcing_cost: 0, cost_updated_at: STORED }])]);
    const sent = { sku, name: `${sku} mới`, sell_price: 900 };
    if (c.stamp !== undefined) Object.assign(sent, { cost_price: 620, latest_sourcing_cost: 0, cost_updated_at: c.stamp });
    if (c.base !== undefined) sent.cost_base_updated_at = c.base;
    const [{ r }] = await at(s.u.purchasing, '2027-01-03T09:00:00Z', REPORT, [JSON.stringify([sent])]);
    const stored = await row(sku);
    assert.equal(stored.cost, c.cost, c.name);
    assert.equal(r.length, 1, c.name);
    assert.equal(r[0].sku, sku, c.name);
    assert.equal(r[0].id, stored.id, c.name);
    assert.equal(new Date(r[0].updated_at).getTime(), stored.updated_at.getTime(), `${c.name}: the version left`);
    assert.equal(r[0].cost_kept, c.kept, c.name);
  }
});

test('a new item and a batch of two are reported item by item, in the order written', async () => {
  const [{ r }] = await s.p.q(s.u.manager, REPORT, [JSON.stringify([
    { sku: 'WR-B', name: 'B', cost_price: 10, latest_sourcing_cost: 0, cost_updated_at: '2027-01-03T08:00:00Z' },
    { sku: 'WR-A', name: 'A' },
  ])]);
  assert.deepEqual(r.map((x) => [x.sku, x.cost_kept]), [['WR-A', true], ['WR-B', true]]);
  for (const x of r) assert.equal(new Date(x.updated_at).getTime(), (await stamp(x.sku)).getTime(), x.sku);
});

test('a caller that asks for no report gets the count as before, and a refusal writes nothing', async () => {
  const [{ r }] = await s.p.q(s.u.manager, UPSERT, [JSON.stringify([{ sku: 'WR-C', name: 'C' }, { sku: 'WR-D', name: 'D' }])]);
  assert.equal(r, 2);
  const e = await s.p.fails(s.u.sales, REPORT, [JSON.stringify([{ sku: 'WR-C', name: 'C bán hàng' }])]);
  assert.match(e.message, /Chỉ Admin, Quản lý hoặc Mua hàng & Kho/);
  assert.equal((await s.p.sql(`SELECT name FROM public.catalog_items WHERE sku = 'WR-C'`))[0].name, 'C');
});

const LINES = `SELECT public.replace_quote_items($1, $2::jsonb, $3) AS r`;
const quoteStamp = async (id) =>
  (await s.p.sql(`SELECT updated_at FROM public.quotes WHERE id = $1`, [id]))[0].updated_at;
const lineNames = async (id) =>
  (await s.p.sql(`SELECT item_name FROM public.quote_items WHERE quote_id = $1 ORDER BY sort_order, id`, [id]))
    .map((x) => x.item_name);

test("a quotation's lines go only onto the version its header write left, and answer with the one they leave", async () => {
  const cases = [
    { name: 'Sales, onto its own version', who: 'sales', quote: 'qSales', moved: false },
    { name: 'the Manager, onto the version', who: 'manager', quote: 'qSales2', moved: false },
    { name: 'Sales, another user saved between', who: 'sales', quote: 'qSales', moved: true },
    { name: 'the Admin, another user saved between', who: 'admin', quote: 'qNobody', moved: true },
  ];
  let n = 0;
  for (const c of cases) {
    const id = s.r[c.quote];
    const base = (await s.p.sql(`SELECT to_json(updated_at) #>> '{}' AS at FROM public.quotes WHERE id = $1`, [id]))[0].at;
    if (c.moved) await s.p.sql(`UPDATE public.quotes SET notes = 'của người khác' WHERE id = $1`, [id]);
    const before = await lineNames(id);
    const lines = JSON.stringify([{ item_name: `Van ${++n}`, quantity: 2 }]);
    if (c.moved) {
      const e = await s.p.fails(s.u[c.who], LINES, [id, lines, base]);
      assert.equal(e.code, 'P0001', c.name);
      assert.equal(e.hint, 'quote_version_moved', c.name);
      assert.equal(e.detail, String(id), c.name);
      assert.match(e.message, /Báo giá đã được người khác lưu trên Cloud/, c.name);
      assert.deepEqual(await lineNames(id), before, `${c.name}: nothing written`);
      continue;
    }
    const [{ r }] = await s.p.q(s.u[c.who], LINES, [id, lines, base]);
    assert.deepEqual(await lineNames(id), [`Van ${n}`], c.name);
    assert.ok(r && 'answer' in r, c.name);
    assert.equal(new Date(r.updated_at).getTime(), (await quoteStamp(id)).getTime(), `${c.name}: the version left`);
    assert.ok(new Date(r.updated_at).getTime() > new Date(base).getTime(), `${c.name}: a version of its own`);
  }
});

test('lines without a base are written and answered as before; a base that does not read is refused', async () => {
  const id = s.r.qSales2;
  await s.p.sql(`UPDATE public.quotes SET notes = 'của người khác' WHERE id = $1`, [id]);
  const [{ r: blank }] = await s.p.q(s.u.manager, LINES, [id, JSON.stringify([{ item_name: 'Ống', quantity: 1 }]), '']);
  assert.equal(blank, 1, 'a blank base');
  // Taken as none, it wrote the lines over whatever another user had saved.
  const lines = await s.p.sql('SELECT item_name FROM public.quote_items WHERE quote_id = $1 ORDER BY id', [id]);
  const e = await s.p.fails(s.u.manager, LINES, [id, JSON.stringify([{ item_name: 'Ống khác', quantity: 1 }]), 'hôm qua']);
  assert.equal(e.code, '22023');
  assert.equal(e.message, 'Phiên bản báo giá gửi kèm (p_base_updated_at) không phải là một thời điểm hợp lệ.');
  assert.deepEqual(await s.p.sql('SELECT item_name FROM public.quote_items WHERE quote_id = $1 ORDER BY id', [id]), lines,
    'nothing written');
  const [{ r }] = await s.p.q(s.u.manager, `SELECT public.replace_quote_items($1, $2::jsonb) AS r`,
    [id, JSON.stringify([{ item_name: 'Ống', quantity: 1 }])]);
  assert.equal(r, 1, 'no base sent');
});

test('a caller the lines would not serve never learns the version', async () => {
  // Sales 2 does not see Sales 1's quotation; the Accountant writes no lines.
  const id = s.r.qSales;
  await s.p.sql(`UPDATE public.quotes SET notes = 'đổi lần nữa' WHERE id = $1`, [id]);
  for (const who of ['sales2', 'accountant']) {
    const e = await s.p.fails(s.u[who], LINES, [id, JSON.stringify([{ item_name: 'X', quantity: 1 }]), '2020-01-01T00:00:00Z']);
    assert.notEqual(e.hint, 'quote_version_moved', who);
  }
});
