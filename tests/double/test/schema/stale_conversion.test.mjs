// An order is judged against the version of the quotation it was made from:
// the cases of tests/cases/quote_conversion_versions.json, which the
// program's own suite runs through two installations too.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const TABLE = JSON.parse(readFileSync(new URL('../../../cases/quote_conversion_versions.json', import.meta.url), 'utf8'));

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const line = (l) => ({ sku: l.sku, item_name: l.item_name ?? l.sku, quantity: l.quantity, unit_price: l.unit_price,
                       line_total: l.quantity * l.unit_price });
const EDITS = {
  none: null,
  notes: { notes: 'giao trước 10h' },
  same_lines: { lines: TABLE.lines },
  lines: { lines: [{ ...TABLE.lines[0], quantity: 5 }, ...TABLE.lines.slice(1)] },
  added_line: { lines: [...TABLE.lines, { sku: 'ONG-01', quantity: 3, unit_price: 20000 }] },
  removed_line: { lines: TABLE.lines.slice(0, 1) },
};

test('an order made from an older copy of the quotation is refused only when its lines changed since', async () => {
  let n = 0;
  const wrong = [];
  for (const c of TABLE.cases) {
    assert.ok(c.edit in EDITS, `${c.name}: an edit the test does not know: ${c.edit}`);
    const code = `BG-VS-${++n}`;
    const { id } = await one(
      `INSERT INTO public.quotes (quote_code, version, status, created_by) VALUES ($1, 1, 'draft', $2) RETURNING id`,
      [code, s.u.sales]);
    await s.p.q(s.u.sales, `SELECT public.replace_quote_items($1, $2::jsonb)`, [id, JSON.stringify(TABLE.lines.map(line))]);
    // The copy the Admin converts: the quotation's version as he read it.
    const { updated_at: read } = await one(`SELECT updated_at::text FROM public.quotes WHERE id = $1`, [id]);
    const edit = EDITS[c.edit];
    if (edit?.notes) await s.p.q(s.u.sales, `UPDATE public.quotes SET notes = $2 WHERE id = $1`, [id, edit.notes]);
    if (edit?.lines)
      await s.p.q(s.u.sales, `SELECT public.replace_quote_items($1, $2::jsonb)`, [id, JSON.stringify(edit.lines.map(line))]);
    const version = c.version === 'read' ? read : null;
    const out = await s.p
      .q(s.u.admin, `INSERT INTO public.sales_orders (so_code, quote_id, quote_code, quote_version_at) VALUES ($1, $2, $3, $4)`,
        [`SO-VS-${n}`, id, code, version])
      .then(() => ({ order: 'kept' }), (e) => ({ order: 'refused', code: e.code, message: e.message }));
    const { status } = await one(`SELECT status FROM public.quotes WHERE id = $1`, [id]);
    if (out.order !== c.order) wrong.push(`${c.name}: ${JSON.stringify(out)}`);
    if (out.order === 'refused') {
      if (out.code !== 'ZR399') wrong.push(`${c.name}: code ${out.code}`);
      const expected = `Báo giá ${code} đã được sửa chi tiết trên Cloud sau bản dùng để chốt Đơn hàng SO-VS-${n}: `
        + 'đơn hàng không được lưu. Hãy mở báo giá bản mới và chốt lại nếu vẫn cần.';
      if (out.message !== expected) wrong.push(`${c.name}: ${out.message}`);
      if (status !== 'draft') wrong.push(`${c.name}: the quotation is ${status}, not left open`);
    } else if (status !== 'approved') {
      wrong.push(`${c.name}: the quotation is ${status}, not closed by its order`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('the version an order was made from is its own: a later write of the order keeps it', async () => {
  const { id } = await one(`INSERT INTO public.quotes (quote_code, version, status, created_by) VALUES ('BG-VK', 1, 'draft', $1) RETURNING id`, [s.u.sales]);
  const { updated_at: read } = await one(`SELECT updated_at::text FROM public.quotes WHERE id = $1`, [id]);
  const [{ id: so }] = await s.p.q(s.u.admin,
    `INSERT INTO public.sales_orders (so_code, quote_id, quote_version_at) VALUES ('SO-VK', $1, $2) RETURNING id`, [id, read]);
  await s.p.q(s.u.admin, `UPDATE public.sales_orders SET quote_version_at = '2000-01-01T00:00:00Z', note = 'x' WHERE id = $1`, [so]);
  const { same } = await one(`SELECT quote_version_at = $2::timestamptz AS same FROM public.sales_orders WHERE id = $1`, [so, read]);
  assert.equal(same, true);
});
