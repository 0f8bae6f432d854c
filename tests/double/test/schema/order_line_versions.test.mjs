// An order's lines written in one call onto the version its header's write
// left, answering the version they leave.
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

const WRITE = `SELECT public.write_order_lines($1, $2, $3::jsonb, $4::jsonb, $5) AS r`;
const one = async (text, params) => (await s.p.sql(text, params))[0];
const as = (who, text, params) => s.p.as(who, async (q) => (await q(text, params)).rows);
const stamp = async (table, id) => (await one(`SELECT updated_at FROM public.${table} WHERE id = $1`, [id])).updated_at;
// The stamp as the clients hold it, to the microsecond.
const version = async (table, id) =>
  (await one(`SELECT public.app_utc_text(updated_at) AS t FROM public.${table} WHERE id = $1`, [id])).t;

// One order of each kind with one line, for each case.
let serial = 0;
async function orderOf(kind) {
  const n = ++serial;
  if (kind === 'so') {
    const { id } = await one(`INSERT INTO public.sales_orders (so_code, customer_id) VALUES ($1, $2) RETURNING id`,
      [`SO-WL-${n}`, s.r.customer]);
    const line = await one(`INSERT INTO public.sales_order_items (so_id, sort_order, item_name, ordered_qty)
                            VALUES ($1, 0, 'Dòng', 5) RETURNING id`, [id]);
    return { table: 'sales_orders', lines: 'sales_order_items', parent: 'so_id', id, line: line.id,
             patch: { reserved_qty: 0, delivered_qty: 2, invoiced_qty: 1 }, read: 'delivered_qty', want: 2,
             post: { so_id: id, sort_order: 1, sku: '', item_name: 'Dòng mới', unit: 'Cái', ordered_qty: 3, reserved_qty: 0,
                     delivered_qty: 0, invoiced_qty: 0, unit_price: 1000, net_unit_price: 1000, estimated_cost_price: 0,
                     vat_percent: 10, line_total: 3000 } };
  }
  const { id } = await one(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ($1, $2) RETURNING id`,
    [`PO-WL-${n}`, s.r.supplier]);
  const line = await one(`INSERT INTO public.purchase_order_items (po_id, sort_order, item_name, ordered_qty)
                          VALUES ($1, 0, 'Dòng', 5) RETURNING id`, [id]);
  return { table: 'purchase_orders', lines: 'purchase_order_items', parent: 'po_id', id, line: line.id,
           patch: { ordered_qty: 7, received_qty: 0, rejected_qty: 0, unit_cost: 1000, vat_percent: 10, line_total: 7000 },
           read: 'ordered_qty', want: 7,
           post: { po_id: id, sort_order: 1, sku: '', item_name: 'Dòng mới', unit: 'Cái', ordered_qty: 3, received_qty: 0,
                   rejected_qty: 0, unit_cost: 1000, vat_percent: 10, line_total: 3000 } };
}

test('the lines go onto the version they were sent onto and answer the version they leave', async () => {
  const cases = [
    { kind: 'so', who: 'admin' }, { kind: 'so', who: 'manager' },
    { kind: 'po', who: 'admin' }, { kind: 'po', who: 'purchasing' },
  ];
  for (const c of cases) {
    const name = `${c.kind} by ${c.who}`;
    const o = await orderOf(c.kind);
    const base = await version(o.table, o.id);
    const [{ r }] = await as(s.u[c.who], WRITE,
      [c.kind, o.id, JSON.stringify([{ id: o.line, ...o.patch }]), JSON.stringify([o.post]), base]);
    const after = await stamp(o.table, o.id);
    assert.ok(after.getTime() > new Date(base).getTime(), `${name}: the lines touched the order`);
    assert.equal(r.updated_at, await version(o.table, o.id), `${name}: the answer is the version left`);
    const lines = await s.p.sql(`SELECT ${o.read}::float8 AS v, item_name FROM public.${o.lines} WHERE ${o.parent} = $1
                                  ORDER BY sort_order`, [o.id]);
    assert.deepEqual(lines.map((l) => l.item_name), ['Dòng', 'Dòng mới'], name);
    assert.equal(lines[0].v, o.want, `${name}: the patch`);
  }
});

test('lines sent onto a version another user saved over write nothing and say so', async () => {
  for (const kind of ['so', 'po']) {
    const o = await orderOf(kind);
    const base = await version(o.table, o.id);
    // Another user's save of the header after the version the sender knows.
    await s.p.sql(`UPDATE public.${o.table} SET note = 'của người khác' WHERE id = $1`, [o.id]);
    const moved = await stamp(o.table, o.id);
    const err = await as(s.u.admin, WRITE,
      [kind, o.id, JSON.stringify([{ id: o.line, ...o.patch }]), JSON.stringify([o.post]), base]).then(() => null, (e) => e);
    assert.ok(err, `${kind}: refused`);
    assert.equal(err.code, 'P0001', kind);
    assert.equal(err.hint, 'order_version_moved', kind);
    assert.equal(err.detail, String(o.id), kind);
    const { n } = await one(`SELECT count(*)::int AS n FROM public.${o.lines} WHERE ${o.parent} = $1`, [o.id]);
    assert.equal(n, 1, `${kind}: no line written`);
    assert.equal((await stamp(o.table, o.id)).getTime(), moved.getTime(), `${kind}: the other user's version stays`);
  }
});

test('nothing to write answers the version found; no base writes as before; Sales and a kind unknown are refused', async () => {
  const o = await orderOf('so');
  const base = await version(o.table, o.id);
  const [{ r }] = await as(s.u.admin, WRITE, ['so', o.id, JSON.stringify([{ id: o.line + 100000, reserved_qty: 0 }]), '[]', base]);
  assert.equal(r.updated_at, base, 'the version found');
  await s.p.sql(`UPDATE public.sales_orders SET note = 'khác' WHERE id = $1`, [o.id]);
  const [{ r: plain }] = await as(s.u.admin, WRITE, ['so', o.id, JSON.stringify([{ id: o.line, ...o.patch }]), '[]', '']);
  assert.equal(plain.updated_at, await version(o.table, o.id), 'without a base');
  const sales = await as(s.u.sales, WRITE, ['so', s.r.soSales, '[]', JSON.stringify([{ ...o.post, so_id: s.r.soSales }]), ''])
    .then(() => null, (e) => e);
  assert.ok(sales, 'Sales writes no order line');
  const unknown = await as(s.u.admin, WRITE, ['quote', o.id, '[]', '[]', '']).then(() => null, (e) => e);
  assert.ok(unknown && /p_kind/.test(unknown.message), String(unknown && unknown.message));
});
