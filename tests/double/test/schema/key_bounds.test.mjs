// The keys a request sends: a deletion's key is trimmed as a document code
// is, and a key too long for its index is refused with a clear bound, not
// with the index's own error.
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

async function outcome(who, text, params) {
  try {
    if (who) await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    else {
      await s.p.su.query('BEGIN');
      try {
        await s.p.su.query(text, params);
      } finally {
        await s.p.su.query('ROLLBACK');
      }
    }
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

test('a deletion’s kind and key are trimmed of the program’s blanks, a quotation’s on each side of the colon', async () => {
  const cases = [
    ['a no-break space before the colon', 'BG-T1\u00a0:1', 'BG-T1:1'],
    ['a zero-width space before the code and a space after the version', '\u200bBG-T2: 1 ', 'BG-T2:1'],
    ['an ideographic space around the kind', 'BG-T3:1', 'BG-T3:1', '\u3000quote\u00a0'],
  ];
  for (const [name, key, stored, kind = 'quote'] of cases) {
    const code = stored.split(':')[0];
    await s.p.sql(`INSERT INTO public.quotes (quote_code, version, updated_at) VALUES ($1, 1, '2020-01-01T00:00:00Z')`, [code]);
    await s.p.q(s.u.admin, 'SELECT public.apply_sync_tombstones($1::jsonb)', [
      JSON.stringify([{ entity_type: kind, entity_key: key, deleted_at: '2030-01-01T00:00:00Z' }]),
    ]);
    assert.deepEqual(await s.p.sql('SELECT id FROM public.quotes WHERE quote_code = $1', [code]), [], `${name}: deleted`);
    assert.deepEqual(
      await s.p.sql(`SELECT entity_type, entity_key FROM public.deleted_records WHERE entity_key LIKE $1`, [`%${code.slice(-2)}%`]),
      [{ entity_type: 'quote', entity_key: stored }],
      `${name}: stored trimmed`,
    );
  }
  // A catalog key likewise.
  await s.p.q(s.u.admin, 'SELECT public.apply_sync_tombstones($1::jsonb)', [
    JSON.stringify([{ entity_type: 'catalog', entity_key: '\u00a0may-01\u200b', deleted_at: '2999-01-01T00:00:00Z' }]),
  ]);
  assert.deepEqual(await s.p.sql(`SELECT id FROM public.catalog_items WHERE sku = 'MAY-01'`), []);
});

test('a key past 2,000 bytes is refused with its size, on every indexed key, and one at the bound is stored', async () => {
  const long = (n) => 'M'.repeat(n - 2) + 'Đ'; // Đ is two bytes
  const refused = (column, table, size) =>
    `23514: Mã ở cột ${column} (bảng ${table}) dài ${size} byte, vượt quá giới hạn 2000 byte.`;
  const cases = [
    ['quotes', 'quote_code', null, (c) => [`INSERT INTO public.quotes (quote_code) VALUES ($1)`, [c]]],
    ['a Sales quotation', 'quote_code', 'sales', (c) => [`INSERT INTO public.quotes (quote_code) VALUES ($1)`, [c]], 'quotes'],
    ['sales_orders', 'so_code', null, (c) => [`INSERT INTO public.sales_orders (so_code) VALUES ($1)`, [c]]],
    ['purchase_orders', 'po_code', null, (c) => [`INSERT INTO public.purchase_orders (po_code) VALUES ($1)`, [c]]],
    ['delivery_notes', 'dn_code', null, (c) => [`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ($1, ${s.r.soSales})`, [c]]],
    ['rma_tickets', 'rma_code', null, (c) => [`INSERT INTO public.rma_tickets (rma_code) VALUES ($1)`, [c]]],
    ['goods_receipts', 'grn_code', null, (c) => [`INSERT INTO public.goods_receipts (grn_code, po_id) VALUES ($1, ${s.r.po})`, [c]]],
    ['a catalog batch', 'sku', 'manager',
     (c) => ['SELECT public.upsert_catalog_items_metadata($1::jsonb)', [JSON.stringify([{ sku: c, name: 'Dài' }])]], 'catalog_items'],
    ['an order line', 'sku', null,
     (c) => [`INSERT INTO public.sales_order_items (so_id, sku, item_name) VALUES (${s.r.soSales}, $1, 'Dài')`, [c]], 'sales_order_items'],
    ['a deletion', 'entity_key', 'admin',
     (c) => ['SELECT public.apply_sync_tombstones($1::jsonb)',
             [JSON.stringify([{ entity_type: 'catalog', entity_key: c, deleted_at: '2030-01-01T00:00:00Z' }])]], 'deleted_records'],
  ];
  for (const [name, column, who, call, table = name] of cases) {
    assert.equal(await outcome(who, ...call(long(2700))), refused(column, table, 2700), `${name}: 2,700 bytes`);
    assert.equal(await outcome(who, ...call(long(2001))), refused(column, table, 2001), `${name}: 2,001 bytes`);
    // Document codes and deletion keys are judged once trimmed; an item's
    // SKU as the batch keeps it.
    const trimmed = !['sku'].includes(column);
    const atBound = trimmed ? `  ${long(2000)}\u00a0` : long(2000);
    assert.equal(await outcome(who, ...call(atBound)), 'ok', `${name}: 2,000 bytes${trimmed ? ' once trimmed' : ''}`);
  }
});
