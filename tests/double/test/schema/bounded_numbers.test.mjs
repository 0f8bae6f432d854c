// A finite but absurd number is refused as a non-finite one is: every
// column of doubles holds what the program accepts (tests/cases/
// number_bounds.json, the figures of the program's own input checks), on
// every path, so no sum or later movement of a stored row can overflow.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const BOUNDS = JSON.parse(readFileSync(new URL('../../../cases/number_bounds.json', import.meta.url), 'utf8'));
const MAX = BOUNDS.quantity_max;

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

// The range of one column, as the program reads it.
const range = (column) =>
  BOUNDS.percent_columns.includes(column) ? [0, BOUNDS.percent_max]
    : BOUNDS.line_quantity_columns.includes(column) ? [0, MAX]
    : [-MAX, MAX];
const shown = (v) => String(v);

test('every column of doubles takes its bounds and refuses beyond them, from the owner too', async () => {
  const columns = await s.p.sql(
    `SELECT c.table_name AS t, c.column_name AS c FROM information_schema.columns c
       JOIN pg_tables t ON t.schemaname = c.table_schema AND t.tablename = c.table_name
      WHERE c.table_schema = 'public' AND c.data_type = 'double precision' ORDER BY 1, 2`,
  );
  assert.ok(columns.length >= 20, `${columns.length} columns of doubles`);
  for (const name of [...BOUNDS.percent_columns, ...BOUNDS.line_quantity_columns]) {
    assert.ok(columns.some(({ t, c }) => `${t}.${c}` === name), `${name} is a column of doubles`);
  }
  const rowOf = async (table) => (await s.p.sql(`SELECT ctid::text AS at FROM public.${table} LIMIT 1`))[0]?.at;
  const write = async (t, c, at, v) => {
    await s.p.su.query('BEGIN');
    try {
      await s.p.su.query(`UPDATE public.${t} SET ${c} = $1 WHERE ctid = $2::tid`, [v, at]);
      return 'stored';
    } catch (e) {
      return `${e.code}: ${e.message}`;
    } finally {
      await s.p.su.query('ROLLBACK');
    }
  };
  for (const { t, c } of columns) {
    const at = (await rowOf(t)) ?? (await s.p.sql(`INSERT INTO public.${t} DEFAULT VALUES RETURNING ctid::text AS at`))[0].at;
    const [low, high] = range(`${t}.${c}`);
    const refused = (v) =>
      `22023: Giá trị ${shown(v)} của cột ${c} (bảng ${t}) nằm ngoài khoảng cho phép từ ${low} đến ${high}.`;
    const cases = [
      [low, 'stored'],
      [high, 'stored'],
      [high + 1, refused(high + 1)],
      [low - 1, refused(low - 1)],
      [-1e44, refused(-1e44)],
      [1e44, refused(1e44)],
      [1.7976931348623157e308, refused(1.7976931348623157e308)],
      [-1e308, refused(-1e308)],
    ];
    for (const [v, expected] of cases) assert.equal(await write(t, c, at, v), expected, `${t}.${c} = ${v}`);
  }
});

test('a request’s direct write and every procedure refuse an absurd quantity, naming it', async () => {
  const { r } = s;
  const soItem = (await s.p.sql('SELECT id FROM public.sales_order_items WHERE so_id = $1', [r.soSales]))[0].id;
  const element = (v, key) => `22023: Giá trị ${shown(v)} của ${key} ở phần tử thứ 2 nằm ngoài khoảng cho phép từ -${MAX} đến ${MAX}.`;
  const lists = [
    {
      who: 'sales',
      key: 'delivered_qty',
      call: (v) => [
        `SELECT public.request_pending_dispatch_dn_rpc('DN-BIG', $1, '', '', '', $2::jsonb)`,
        [r.soSales, JSON.stringify([{ so_item_id: soItem, delivered_qty: 1 }, { so_item_id: soItem, delivered_qty: v }])],
      ],
    },
    {
      who: 'sales',
      key: 'quantity',
      call: (v) => [
        'SELECT public.replace_quote_items($1, $2::jsonb)',
        [r.qSales, JSON.stringify([{ item_name: 'A', quantity: 2 }, { item_name: 'B', quantity: v }])],
      ],
    },
    {
      who: 'purchasing',
      key: 'stock_qty',
      call: (v) => [
        'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
        [JSON.stringify([{ sku: 'BIG-1', stock_qty: 1 }, { sku: 'BIG-2', stock_qty: v }])],
      ],
    },
    {
      who: 'purchasing',
      key: 'min_stock_qty',
      call: (v) => [
        'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
        [JSON.stringify([{ sku: 'BIG-1' }, { sku: 'BIG-2', min_stock_qty: v }])],
      ],
    },
  ];
  for (const c of lists) {
    // As a JSON number and as text that reads as one.
    for (const v of [MAX * 10, 1e44, 1.7976931348623157e308]) {
      assert.equal(await outcome(c.who, ...c.call(v)), element(v, c.key), `${c.key} ${v}`);
      assert.equal(await outcome(c.who, ...c.call(String(v))), element(String(v), c.key), `${c.key} "${v}"`);
    }
    assert.equal(await outcome(c.who, ...c.call('1e400')), element('1e400', c.key), `${c.key} 1e400`);
    assert.doesNotMatch(await outcome(c.who, ...c.call(MAX)), /^22023/, `${c.key} at the bound`);
  }

  // A stock adjustment to the largest double, then a movement: refused, and
  // the item keeps taking movements.
  const adjust = (qty) => `SELECT public.record_inventory_movement('MAY-01', 'adjust', ${qty}, '', '', NULL, NULL)`;
  assert.match(await outcome('purchasing', adjust('1.797e308')), /^22023: Giá trị 1\.797e\+308 của cột (qty_delta|stock_after) \(bảng inventory_movements\)/);
  assert.match(await outcome('purchasing', adjust(String(MAX + 1))), /^22023: /);
  assert.equal(await outcome('purchasing', adjust(String(MAX))), 'ok');
  await s.p.q(s.u.purchasing, adjust(String(MAX - 5)));
  assert.match(
    await outcome('purchasing', `SELECT public.record_inventory_movement('MAY-01', 'in', 10, '', '', NULL, NULL)`),
    /^22023: /,
    'a movement past the bound is refused, not an overflow',
  );
  assert.equal(await outcome('purchasing', `SELECT public.record_inventory_movement('MAY-01', 'out', 10, '', '', NULL, NULL)`), 'ok');

  // A request's direct write of an order line.
  assert.equal(
    await outcome('admin', `UPDATE public.sales_order_items SET delivered_qty = 1e44 WHERE id = $1`, [soItem]),
    `22023: Giá trị 1e+44 của cột delivered_qty (bảng sales_order_items) nằm ngoài khoảng cho phép từ -${MAX} đến ${MAX}.`,
  );
});

test('the bounds hold as NOT VALID checks too, so a project holding such a row still takes them', async () => {
  const columns = await s.p.sql(
    `SELECT c.table_name AS t, c.column_name AS c FROM information_schema.columns c
       JOIN pg_tables t ON t.schemaname = c.table_schema AND t.tablename = c.table_name
      WHERE c.table_schema = 'public' AND c.data_type = 'double precision' ORDER BY 1, 2`,
  );
  const checks = await s.p.sql(
    `SELECT conrelid::regclass::text AS t, conname AS n, convalidated AS valid FROM pg_constraint
      WHERE contype = 'c' AND conname LIKE '%\\_bounded' ORDER BY 1, 2`,
  );
  assert.deepEqual(
    checks,
    columns.map(({ t, c }) => ({ t, n: `${c}_bounded`, valid: false })).sort((a, b) =>
      a.t === b.t ? (a.n < b.n ? -1 : 1) : a.t < b.t ? -1 : 1,
    ),
  );
  // Without the trigger (one that was never created, say) the check alone
  // refuses the write.
  await s.p.su.query('BEGIN');
  try {
    await s.p.su.query('ALTER TABLE public.catalog_items DISABLE TRIGGER zarem_01_bounded_quantities');
    const e = await s.p.su.query(`UPDATE public.catalog_items SET stock_qty = 1e300`).catch((x) => x);
    assert.equal(e.code, '23514');
  } finally {
    await s.p.su.query('ROLLBACK');
  }
});
