// Amounts and quantities inside JSON text hold the bounds of the columns
// beside them. Every JSON column of the cloud is read from the catalog and
// must be named in tests/cases/json_text_bounds.json (which the program's
// reader of pulled rows runs too): one holding figures is bounded on the
// table, its cases refused or taken as the file says, on every path.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const FILE = JSON.parse(readFileSync(new URL('../../../cases/json_text_bounds.json', import.meta.url), 'utf8'));

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const outcome = (who, text, params) =>
  s.p.as(s.u[who], (q) => q(text, params), { rollback: true }).then(() => 'ok', (e) => `${e.code} ${e.message}`);

test('every JSON column is named, and one holding figures is bounded by the same keys', async () => {
  // json and jsonb columns, and text columns whose default is a JSON list
  // or object or whose name says JSON.
  const columns = (await s.p.sql(
    `SELECT c.relname || '.' || a.attname AS name, format_type(a.atttypid, NULL) AS type
       FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
       LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
      WHERE n.nspname = 'public' AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
        AND (a.atttypid IN ('json'::regtype, 'jsonb'::regtype) OR a.attname LIKE '%json%'
             OR pg_get_expr(d.adbin, d.adrelid) ~ '^''[\\[{]')
      ORDER BY 1`)).map((r) => r.name);
  assert.ok(columns.length >= 8, columns.join(', '));
  assert.deepEqual(columns.filter((c) => !FILE.columns[c]), [], 'JSON columns the case file does not name');
  assert.deepEqual(Object.keys(FILE.columns).filter((c) => !columns.includes(c)), [], 'named columns that are none');
  const bounded = new Set((await s.p.sql(
    `SELECT tgrelid::regclass::text AS t, encode(tgargs, 'escape') AS args FROM pg_trigger
      WHERE tgfoid = 'public.app_refuse_unbounded_json_figures'::regproc`))
    .flatMap(({ t, args }) => args.split('\\000').filter(Boolean).map((c) => `${t.replace(/^public\./, '')}.${c}`)));
  for (const name of columns) {
    const spec = FILE.columns[name];
    const [t, c] = name.split('.');
    const keys = await one('SELECT amounts, quantities, slots FROM public.app_json_figure_keys($1, $2)', [t, c]);
    if (spec.no_figures) {
      assert.deepEqual(keys, { amounts: [], quantities: [], slots: [] }, name);
      assert.ok(!bounded.has(name), `${name} holds no figure`);
      continue;
    }
    assert.ok(Array.isArray(spec.amounts) && Array.isArray(spec.quantities) && Array.isArray(spec.slots), `${name}: unclassified`);
    assert.deepEqual(keys, { amounts: spec.amounts, quantities: spec.quantities, slots: spec.slots }, name);
    assert.ok(bounded.has(name), `${name} is bounded on its table`);
    assert.ok(FILE.cases.some((k) => k.column === name && k.refused), `${name} has a refused case`);
  }
});

test('each case is refused naming its key, or stored, from the owner too', async () => {
  const rowOf = async (t) =>
    (await s.p.sql(`SELECT ctid::text AS at FROM public.${t} LIMIT 1`))[0]?.at ??
    (await s.p.sql(`INSERT INTO public.${t} DEFAULT VALUES RETURNING ctid::text AS at`))[0].at;
  for (const k of FILE.cases) {
    const [t, c] = k.column.split('.');
    const at = await rowOf(t);
    await s.p.su.query('BEGIN');
    let got;
    try {
      await s.p.su.query(`UPDATE public.${t} SET ${c} = $1 WHERE ctid = $2::tid`, [k.text, at]);
      got = 'stored';
    } catch (e) {
      got = e;
    } finally {
      await s.p.su.query('ROLLBACK');
    }
    const label = `${k.column} ${k.text}`;
    if (!k.refused) {
      assert.equal(got, 'stored', label);
      continue;
    }
    assert.equal(got.code, '22023', label);
    assert.match(got.message, new RegExp(`^Giá trị \\S+ của ${k.refused} ở phần tử thứ \\d+ \\(cột ${c}, bảng ${t}\\) không hợp lệ: phải là số`), label);
  }
});

test('a receipt and a sourcing reply beyond the bounds are refused whole, naming the value', async () => {
  const { r } = s;
  const receipt = (lines) => [
    `INSERT INTO public.goods_receipts (grn_code, po_id, lines_json) VALUES ('GRN-PO-1-09', $1, $2)`,
    [r.po, JSON.stringify(lines)]];
  const reply = (quotes) => [
    `SELECT public.respond_sourcing_request($1, NULL, 'Đông Á', 450000, 'VQ-2', $2)`, [r.srOwn, JSON.stringify(quotes)]];
  const cases = [
    ['Purchasing’s receipt at -5,000,000 đ a unit', 'purchasing', receipt([{ po_item_id: 1, received_qty: 1, unit_cost: -5000000, line_value: 0 }]),
     '22023 Giá trị -5000000 của unit_cost ở phần tử thứ 1 (cột lines_json, bảng goods_receipts) không hợp lệ: phải là số nguyên từ 0 đến 1000000000000.'],
    ['a line worth 2^63-1', 'purchasing', [receipt([])[0], [r.po, '[{"po_item_id":1,"line_value":9223372036854775807}]']],
     '22023 Giá trị 9223372036854775807 của line_value ở phần tử thứ 1 (cột lines_json, bảng goods_receipts) không hợp lệ: phải là số nguyên từ 0 đến 1000000000000.'],
    ['a receipt within the bounds', 'purchasing', receipt([{ po_item_id: 1, received_qty: 2, unit_cost: 150000, line_value: 300000 }]), 'ok'],
    ['a reply at -7,000,000 đ', 'purchasing', reply([{ supplier_id: null, unit_cost: 1 }, { supplier_id: null, unit_cost: -7000000 }]),
     '22023 Giá trị -7000000 của unit_cost ở phần tử thứ 2 (cột vendor_quotes_json, bảng sourcing_requests) không hợp lệ: phải là số nguyên từ 0 đến 1000000000000.'],
    ['a reply at 2^63-1', 'manager', [reply([])[0], [r.srOwn, '[{"unit_cost":9223372036854775807}]']],
     '22023 Giá trị 9223372036854775807 của unit_cost ở phần tử thứ 1 (cột vendor_quotes_json, bảng sourcing_requests) không hợp lệ: phải là số nguyên từ 0 đến 1000000000000.'],
    ['a reply within the bounds', 'purchasing', reply([{ supplier_id: null, unit_cost: 450000 }]), 'ok'],
  ];
  for (const [name, who, [text, params], expected] of cases) {
    assert.equal(await outcome(who, text, params), expected, name);
  }
  // Nothing of a refused reply is kept.
  const stored = await one('SELECT cost_price, vendor_quotes_json FROM public.sourcing_requests WHERE id = $1', [r.srOwn]);
  assert.deepEqual(stored, { cost_price: 450000, vendor_quotes_json: '[{"price":450000}]' });
});
