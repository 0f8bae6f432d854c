// A document's code is its one name: the server trims the blanks around it
// on every document table, so " SO-1" and "SO-1" are one code, and refuses
// a code that is blank once trimmed.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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

// The program's own trim (trim_text) and the server's read one table of
// cases, so the two cannot come to read a code differently.
const TRIM = JSON.parse(readFileSync(new URL('../../../cases/code_trim.json', import.meta.url), 'utf8'));

// Every case of the table, those the file lists and those made from each
// blank and each kept character, as [name, input, trimmed].
function trimCases() {
  const out = TRIM.cases.map((c) => [c.name, c.input, c.trimmed]);
  const code = 'PX-1';
  for (const { name, char: b } of TRIM.blanks) {
    out.push([`${name} before`, b + code, code], [`${name} after`, code + b, code]);
    out.push([`${name} around, twice`, b + b + code + b + b, code], [`${name} alone`, b, '']);
    out.push([`${name} twice alone`, b + b, ''], [`${name} inside`, `PX${b}1`, `PX${b}1`]);
    out.push([`${name} around an inner one`, `${b}PX${b}1${b}`, `PX${b}1`]);
  }
  for (const { name, char: k } of TRIM.kept) {
    out.push([`${name} at both ends`, k + code + k, k + code + k], [`${name} alone`, k, k]);
    out.push([`${name} inside blanks`, ` ${k}\u00a0`, k]);
  }
  return out;
}

test('the server trims exactly the blanks the program trims, and nothing else', async () => {
  const cases = trimCases();
  assert.ok(cases.length > 200);
  const got = await s.p.sql('SELECT public.app_trim_blanks(c) AS t FROM unnest($1::text[]) WITH ORDINALITY AS u(c, n) ORDER BY n', [
    cases.map((c) => c[1]),
  ]);
  cases.forEach(([name, , trimmed], i) => assert.equal(got[i].t, trimmed, name));
});

test('a code padded with any blank meets its document, a blank-only code is refused, and letters stay', async () => {
  for (const t of TABLES()) {
    const padded = [];
    for (const { char: b } of TRIM.blanks) padded.push(b + t.held, t.held + b, `${b}${b}${t.held}${b}`);
    for (const code of padded) {
      for (const conflict of [false, true]) {
        await outcome(...insert(t, code, conflict));
      }
    }
    assert.deepEqual(await codes(t, `%${t.held}%`), [t.held], `${t.table}: a padded copy became a row of its own`);
    for (const { name, char: b } of TRIM.blanks) {
      for (const blank of [b, b + b, `${b} ${b}`]) {
        assert.equal(await outcome(...insert(t, blank, false)), `23514: ${BLANK}`, `${t.table} ${name}`);
      }
    }
    // The letters of the escapes are letters: each is a code of its own.
    const lettered = [];
    for (const { char: k } of TRIM.kept) lettered.push(`${t.held}${k}`, `${k}${t.held}`);
    for (const code of lettered) assert.equal(await outcome(...insert(t, code, false)), 'ok', `${t.table} ${code}`);
    const stored = await codes(t, '%');
    for (const code of lettered) assert.ok(stored.includes(code), `${t.table}: ${JSON.stringify(code)} was not stored as sent`);
  }
});

test('an upsert of a code with a trailing v makes its own order and leaves the other alone', async () => {
  const { p, u } = s;
  await p.sql(`UPDATE public.sales_orders SET so_code = 'SO-100', customer_name = 'Khách cũ', total_amount = 5 WHERE id = $1`, [
    s.r.soNobody,
  ]);
  await p.q(
    u.admin,
    `INSERT INTO public.sales_orders (so_code, customer_name, total_amount) VALUES ('SO-100v', 'Khách mới', 9)
     ON CONFLICT (so_code) DO UPDATE SET customer_name = EXCLUDED.customer_name, total_amount = EXCLUDED.total_amount`,
  );
  const rows = await p.sql(`SELECT so_code, customer_name, total_amount FROM public.sales_orders WHERE so_code LIKE 'SO-100%' ORDER BY 1`);
  assert.deepEqual(
    rows.map((r) => [r.so_code, r.customer_name, Number(r.total_amount)]),
    [
      ['SO-100', 'Khách cũ', 5],
      ['SO-100v', 'Khách mới', 9],
    ],
  );
});

test('the procedures that look a document up by its code trim it the same way', async () => {
  const { p, u, r } = s;
  const soItem = (await p.sql('SELECT id FROM public.sales_order_items WHERE so_id = $1', [r.soSales]))[0].id;
  const lines = JSON.stringify([{ so_item_id: soItem, delivered_qty: 1 }]);
  const ask = (code) =>
    p.q(u.sales, `SELECT public.request_pending_dispatch_dn_rpc($1, $2, '', '', '', $3::jsonb) AS r`, [code, r.soSales, lines]);
  const first = (await ask('PX-1'))[0].r.dn_id;
  for (const code of ['\tPX-1', 'PX-1\u00a0', '\u200bPX-1', '\ufeffPX-1\u3000', '\u2028PX-1\u0085']) {
    assert.equal((await ask(code))[0].r.dn_id, first, JSON.stringify(code));
  }
  assert.deepEqual(await codes({ table: 'delivery_notes', column: 'dn_code' }, '%PX-1%'), ['PX-1']);
  for (const code of ['\u00a0', '\ufeff\ufeff', '\u200b \u3000']) {
    const e = await p.fails(u.sales, `SELECT public.request_pending_dispatch_dn_rpc($1, $2, '', '', '', $3::jsonb)`, [
      code,
      r.soSales,
      lines,
    ]);
    assert.equal(e.message, 'Mã phiếu yêu cầu xuất kho không được để trống.', JSON.stringify(code));
  }

  // The stock deduction of a quotation finds it under a padded code too.
  const e = await p.fails(u.purchasing, `SELECT public.deduct_quote_inventory($1, 1)`, ['\u00a0BG-KHONG-CO\u200b']);
  assert.equal(e.message, 'Không tìm thấy báo giá BG-KHONG-CO (phiên bản 1) trên Cloud.');
  const found = await p.q(u.purchasing, `SELECT public.deduct_quote_inventory($1, 1) AS n`, ['\ufeffBG-3\u00a0']);
  assert.equal(typeof found[0].n, 'number');
});

// What a project applied before this trim may hold: codes stored with
// blanks the old trim left. Each is planted with the trim trigger off.
test('stored padded codes are trimmed where that takes no other row, and left where it would', async () => {
  const { p } = s;
  const plant = async (table, column, code, extra = {}) => {
    const row = { [column]: code, ...extra };
    const cols = Object.keys(row);
    await p.sql(`ALTER TABLE public.${table} DISABLE TRIGGER zarem_00_trim_code`);
    try {
      return (
        await p.sql(
          `INSERT INTO public.${table} (${cols.join(', ')})
           SELECT ${cols.map((c) => `r.${c}`).join(', ')} FROM jsonb_populate_record(NULL::public.${table}, $1::jsonb) AS r
           RETURNING id`,
          [JSON.stringify(row)],
        )
      )[0].id;
    } finally {
      await p.sql(`ALTER TABLE public.${table} ENABLE TRIGGER zarem_00_trim_code`);
    }
  };
  const alone = await plant('sales_orders', 'so_code', '\u200bSO-77\u00a0');
  const besideHeld = await plant('sales_orders', 'so_code', 'SO-1\u3000');
  const twinA = await plant('sales_orders', 'so_code', '\ufeffSO-88');
  const twinB = await plant('sales_orders', 'so_code', 'SO-88\u2028');
  const blank = await plant('sales_orders', 'so_code', '\u00a0\u200b');
  const v1 = await plant('quotes', 'quote_code', 'BG-9\u00a0', { version: 1 });
  const v2 = await plant('quotes', 'quote_code', 'BG-9\u00a0', { version: 2 });
  const other = await plant('quotes', 'quote_code', '\u200bBG-1', { version: 2 });
  const dn = await plant('delivery_notes', 'dn_code', 'DN-7\ufeff', { so_id: s.r.soSales });
  const grn = await plant('goods_receipts', 'grn_code', '\u3000GRN-7', { po_id: s.r.po });

  const [{ n }] = await p.sql('SELECT public.app_trim_stored_document_codes() AS n');
  assert.equal(Number(n), 5);
  const code = async (table, column, id) => (await p.sql(`SELECT ${column} AS c FROM public.${table} WHERE id = $1`, [id]))[0].c;
  assert.equal(await code('sales_orders', 'so_code', alone), 'SO-77');
  assert.equal(await code('sales_orders', 'so_code', besideHeld), 'SO-1\u3000', 'joined to SO-1');
  assert.equal(await code('sales_orders', 'so_code', twinA), '\ufeffSO-88', 'two padded copies joined');
  assert.equal(await code('sales_orders', 'so_code', twinB), 'SO-88\u2028', 'two padded copies joined');
  assert.equal(await code('sales_orders', 'so_code', blank), '\u00a0\u200b');
  assert.equal(await code('quotes', 'quote_code', v1), 'BG-9');
  assert.equal(await code('quotes', 'quote_code', v2), 'BG-9');
  assert.equal(await code('quotes', 'quote_code', other), '\u200bBG-1', 'joined to the versions of BG-1');
  assert.equal(await code('delivery_notes', 'dn_code', dn), 'DN-7');
  assert.equal(await code('goods_receipts', 'grn_code', grn), 'GRN-7');
  // Once more, nothing is left to trim.
  assert.equal(Number((await p.sql('SELECT public.app_trim_stored_document_codes() AS n'))[0].n), 0);

  // A write of a code only padded copies hold would be a third spelling of
  // one document: refused, plain or as an upsert. Where the trimmed code has
  // its own row, that row meets the write as ever.
  const so = TABLES().find((t) => t.table === 'sales_orders');
  const third = 'Mã chứng từ SO-88 đã có trên Cloud ở một bản ghi cũ có khoảng trắng quanh mã; Admin cần đổi mã hoặc gộp bản ghi cũ đó trước.';
  for (const code of ['SO-88', ' SO-88\u00a0']) {
    for (const conflict of [false, true]) {
      assert.equal(await outcome(...insert(so, code, conflict)), `23505: ${third}`, `${JSON.stringify(code)} upsert ${conflict}`);
    }
  }
  // (The Admin's upsert then meets the creation guard, since SO-1 is a Sales
  // user's order and SO-77 nobody's: the write reached the row.)
  const guard = (code) => `23505: duplicate key value violates unique constraint: sales_orders ${code} is another creator's`;
  assert.equal(await outcome(...insert(so, 'SO-1', true)), guard('SO-1'));
  assert.equal(await outcome(...insert(so, '\u00a0SO-77', true)), guard('SO-77'));
  assert.deepEqual(await codes(so, '%SO-%'), ['SO-1', 'SO-2', 'SO-3', 'SO-4', 'SO-5', 'SO-77', 'SO-1\u3000', '\ufeffSO-88', 'SO-88\u2028'].sort());
  // Another version of a quotation whose padded copy is another version.
  await p.sql(`UPDATE public.quotes SET version = 3 WHERE id = $1`, [other]);
  const row = (code, version) => [
    `INSERT INTO public.quotes (quote_code, version) VALUES ($1, $2)`,
    [code, version],
  ];
  assert.match(await outcome(...row('BG-1', 3)), /^23505: Mã chứng từ BG-1 đã có trên Cloud ở một bản ghi cũ/);
  assert.equal(await outcome(...row('BG-1', 4)), 'ok');
});
