// A number the program reads back must be a number: NaN and the infinities
// are refused by every procedure that takes a quantity and by every table
// column of doubles, whoever writes it.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const NON_FINITE = ['NaN', 'Infinity', '-Infinity', ' inf ', '+INF', 'nan'];

async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

test('a list element with a quantity that is not a finite number is refused, naming the element', async () => {
  const { r } = s;
  const soItem = (await s.p.sql('SELECT id FROM public.sales_order_items WHERE so_id = $1', [r.soSales]))[0].id;
  const cases = [
    {
      who: 'sales',
      key: 'delivered_qty',
      call: (v) => [
        `SELECT public.request_pending_dispatch_dn_rpc('DN-NAN', $1, '', '', '', $2::jsonb)`,
        [r.soSales, JSON.stringify([{ so_item_id: soItem, delivered_qty: 1 }, { so_item_id: soItem, delivered_qty: v }])],
      ],
    },
    {
      who: 'manager',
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
        [JSON.stringify([{ sku: 'NAN-1', stock_qty: 1 }, { sku: 'NAN-2', stock_qty: v }])],
      ],
    },
    {
      who: 'purchasing',
      key: 'min_stock_qty',
      call: (v) => [
        'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
        [JSON.stringify([{ sku: 'NAN-1' }, { sku: 'NAN-2', min_stock_qty: v }])],
      ],
    },
  ];
  for (const c of cases) {
    for (const v of NON_FINITE) {
      assert.equal(
        await outcome(c.who, ...c.call(v)),
        `22023: Giá trị "${v}" của ${c.key} ở phần tử thứ 2 không phải là một số hữu hạn.`,
        `${c.call(v)[0]} ${v}`,
      );
    }
    // A finite number written as text still counts, as before.
    assert.doesNotMatch(await outcome(c.who, ...c.call('1.5')), /^22023/, c.call('1.5')[0]);
  }
  // The single actions that take a quantity refuse it too.
  for (const v of NON_FINITE) {
    assert.equal(
      await outcome('purchasing', `SELECT public.record_inventory_movement('MAY-01', 'in', $1, '', '', NULL, NULL)`, [v]),
      'P0001: Số lượng biến động kho không hợp lệ.',
      v,
    );
  }
});

test('every column of doubles refuses NaN and the infinities, from the owner too', async () => {
  const columns = await s.p.sql(
    `SELECT c.table_name AS t, c.column_name AS c FROM information_schema.columns c
       JOIN pg_tables t ON t.schemaname = c.table_schema AND t.tablename = c.table_name
      WHERE c.table_schema = 'public' AND c.data_type = 'double precision' ORDER BY 1, 2`,
  );
  assert.ok(columns.length >= 20, `${columns.length} columns of doubles`);
  // One row per table to write to, inserted with the defaults where that is
  // enough and taken from the scenario otherwise.
  const rowOf = async (table) => (await s.p.sql(`SELECT ctid::text AS at FROM public.${table} LIMIT 1`))[0]?.at;
  for (const { t, c } of columns) {
    const at = (await rowOf(t)) ?? (await s.p.sql(`INSERT INTO public.${t} DEFAULT VALUES RETURNING ctid::text AS at`))[0].at;
    for (const v of ['NaN', 'Infinity', '-Infinity']) {
      const refused = await s.p.su
        .query('BEGIN')
        .then(() => s.p.su.query(`UPDATE public.${t} SET ${c} = $1 WHERE ctid = $2::tid`, [v, at]))
        .then(
          () => 'stored',
          (e) => e.code,
        )
        .finally(() => s.p.su.query('ROLLBACK'));
      assert.equal(refused, '23514', `${t}.${c} = ${v}`);
    }
  }
  // A request's direct write is refused the same way.
  const line = (await s.p.sql('SELECT id FROM public.sales_order_items WHERE so_id = $1', [s.r.soSales]))[0].id;
  assert.match(
    await outcome('admin', `UPDATE public.sales_order_items SET delivered_qty = 'NaN' WHERE id = $1`, [line]),
    /^23514: /,
  );
});
