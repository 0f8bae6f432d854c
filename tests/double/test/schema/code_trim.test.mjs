// A document's code is its one name: the server trims the blanks around it
// on every document table, so " SO-1" and "SO-1" are one code, and refuses
// a code that is blank once trimmed.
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

const BLANK = 'Mã chứng từ không được để trống hoặc chỉ có khoảng trắng.';

// Each table with a code the scenario already holds, and the columns an
// Admin's insert of a new document of it sends.
const TABLES = () => [
  { table: 'quotes', column: 'quote_code', held: 'BG-1', key: 'quote_code, version', extra: {} },
  { table: 'sales_orders', column: 'so_code', held: 'SO-1', key: 'so_code', extra: {} },
  { table: 'purchase_orders', column: 'po_code', held: 'PO-1', key: 'po_code', extra: {} },
  { table: 'delivery_notes', column: 'dn_code', held: 'DN-1', key: 'dn_code', extra: { so_id: s.r.soSales } },
  { table: 'rma_tickets', column: 'rma_code', held: 'RMA-1', key: 'rma_code', extra: {} },
  { table: 'goods_receipts', column: 'grn_code', held: 'GRN-1', key: 'grn_code', extra: { po_id: s.r.po } },
];

const insert = (t, code, conflict) => {
  const row = { [t.column]: code, ...t.extra };
  const cols = Object.keys(row);
  return [
    `INSERT INTO public.${t.table} (${cols.join(', ')})
     SELECT ${cols.map((c) => `r.${c}`).join(', ')} FROM jsonb_populate_record(NULL::public.${t.table}, $1::jsonb) AS r
     ${conflict ? `ON CONFLICT (${t.key}) DO UPDATE SET ${t.column} = EXCLUDED.${t.column}` : ''}`,
    [JSON.stringify(row)],
  ];
};

async function outcome(text, params) {
  try {
    await s.p.q(s.u.admin, text, params);
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

const codes = async (t, like) =>
  (await s.p.sql(`SELECT ${t.column} AS code FROM public.${t.table} WHERE ${t.column} LIKE $1 ORDER BY 1`, [like])).map(
    (r) => r.code,
  );

test('codes are stored trimmed, a padded code meets its document, and a blank code is refused', async () => {
  for (const t of TABLES()) {
    // A padded copy of a held code never becomes a second document.
    for (const padded of [` ${t.held}`, `${t.held}\t`, `\n ${t.held} \r`]) {
      for (const conflict of [false, true]) {
        await outcome(...insert(t, padded, conflict));
        assert.deepEqual(await codes(t, `%${t.held}%`), [t.held], `${t.table} ${JSON.stringify(padded)} upsert ${conflict}`);
      }
    }
    // A new code with blanks is stored without them.
    const fresh = `${t.held}-MOI`;
    assert.equal(await outcome(...insert(t, `  ${fresh} `, false)), 'ok', t.table);
    assert.deepEqual(await codes(t, `%${fresh}%`), [fresh], t.table);
    for (const blank of ['', '   ', '\t\n']) {
      assert.equal(await outcome(...insert(t, blank, false)), `23514: ${BLANK}`, `${t.table} ${JSON.stringify(blank)}`);
    }
    // Renaming a row to a padded or blank code is judged the same (a goods
    // receipt is never changed by a request at all).
    if (t.table === 'goods_receipts') continue;
    const rename = (to) => outcome(`UPDATE public.${t.table} SET ${t.column} = $1 WHERE ${t.column} = $2`, [to, fresh]);
    assert.equal(await rename('   '), `23514: ${BLANK}`, t.table);
    assert.equal(await rename(` ${fresh}-2 `), 'ok', t.table);
    assert.deepEqual(await codes(t, `%${fresh}%`), [`${fresh}-2`], t.table);
  }
});
