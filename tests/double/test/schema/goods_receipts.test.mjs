// Goods receipts written by the synchronisation: created once by the roles
// that receive goods, never changed by a request afterwards.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
  await s.p.sql(`INSERT INTO public.goods_receipts (grn_code, po_id, note) VALUES ('GRN-PO-1-01', $1, 'gốc')`, [s.r.po]);
});
afterEach(async () => {
  await s.p.drop();
});

const rls = 'new row violates row-level security policy for table "goods_receipts"';
const never = 'permission denied for table goods_receipts: receipt GRN-PO-1-01 is never changed';

// One write as the caller, rolled back: 'ok' when it changed a row, 'zero'
// when it reached none, else the refusal's message (its code checked).
async function outcome(user, text, params) {
  try {
    const res = await s.p.as(user, (query) => query(text, params), { rollback: true });
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    assert.equal(e.code, '42501', `${text}: ${e.message}`);
    return e.message;
  }
}

test('who creates a receipt and that none is changed afterwards', async () => {
  const { r } = s;
  // The push's own statement: an upsert on the code.
  const upsert = (code) => [
    `INSERT INTO public.goods_receipts (grn_code, po_id, note) VALUES ($1, $2, 'mới')
     ON CONFLICT (grn_code) DO UPDATE SET po_id = EXCLUDED.po_id, note = EXCLUDED.note`,
    [code, r.po],
  ];
  const patch = [`UPDATE public.goods_receipts SET note = 'sửa' WHERE grn_code = 'GRN-PO-1-01'`, []];
  const cases = [
    ['admin', upsert('GRN-PO-1-02'), 'ok'],
    ['manager', upsert('GRN-PO-1-02'), 'ok'],
    ['purchasing', upsert('GRN-PO-1-02'), 'ok'],
    ['accountant', upsert('GRN-PO-1-02'), rls],
    ['sales', upsert('GRN-PO-1-02'), rls],
    ['locked', upsert('GRN-PO-1-02'), rls],
    // A second creation of an existing code merges nothing.
    ['admin', upsert('GRN-PO-1-01'), never],
    ['purchasing', upsert('GRN-PO-1-01'), never],
    ['admin', patch, never],
    ['manager', patch, never],
    ['purchasing', patch, never],
    ['accountant', patch, 'zero'],
    ['sales', patch, 'zero'],
  ];
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(s.u[who], text, params), expected, `${who}: ${text} ${JSON.stringify(params)}`);
  }
  const [kept] = await s.p.sql(`SELECT note FROM public.goods_receipts WHERE grn_code = 'GRN-PO-1-01'`);
  assert.equal(kept.note, 'gốc');
  // The server itself still may (set-up, cascades, the creator trigger).
  await s.p.sql(`UPDATE public.goods_receipts SET note = 'chủ' WHERE grn_code = 'GRN-PO-1-01'`);
});
