// Vouchers written by the synchronisation: the voucher procedure with its
// allocations, the void, the allocation upsert, and the order amounts that
// follow each of them.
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

const one = async (text, params) => (await s.p.sql(text, params))[0];
const voucher = (refType, refId, amount, event, allocations = []) => [
  `SELECT public.record_payment_voucher_v2('ar', $1, $2, 'SO-1', NULL, 'Công ty Hòa Bình', $3, '2026-12-31',
     '', '', '', 'ghi chú', $4, $5::jsonb) AS r`,
  [refType, refId, amount, event, JSON.stringify(allocations)],
];
const call = async (who, [text, params]) => (await s.p.q(s.u[who], text, params))[0].r;
const soPaid = (id) =>
  one('SELECT paid_amount, deposit_paid, deposit_status FROM public.sales_orders WHERE id = $1', [id]);

test('only Admin, Manager and the Accountant may record or void a voucher', async () => {
  const { r } = s;
  const cases = [
    ['sales', voucher('so', r.soSales, 1000, 'ev-s'), 'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền lập chứng từ Thu/Chi.'],
    ['purchasing', voucher('so', r.soSales, 1000, 'ev-p'), 'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền lập chứng từ Thu/Chi.'],
    [
      'sales',
      ['SELECT public.void_payment_record_rpc($1, $2) AS r', [r.payOwnOrder, 'x']],
      'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền hủy chứng từ thanh toán (void).',
    ],
    [
      'purchasing',
      ['SELECT public.void_payment_record_rpc($1, $2) AS r', [r.payOwnOrder, 'x']],
      'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền hủy chứng từ thanh toán (void).',
    ],
  ];
  const before = (await one('SELECT count(*)::int AS n FROM public.payment_records')).n;
  for (const [who, [text, params], message] of cases) {
    const e = await s.p.fails(s.u[who], text, params);
    assert.equal(e.code, '42501', who);
    assert.equal(e.message, message, who);
  }
  assert.equal((await one('SELECT count(*)::int AS n FROM public.payment_records')).n, before, 'nothing written');
  for (const who of ['admin', 'manager', 'accountant']) {
    const out = await call(who, voucher('so', r.soSales, 1000, `ev-${who}`));
    assert.ok(out.payment_id >= 1, who);
  }
});

test('a voucher lands with its allocations, once per event id, and the order follows', async () => {
  const { r } = s;
  await s.p.sql('UPDATE public.sales_orders SET deposit_required = 2000000 WHERE id IN ($1, $2)', [r.soSales, r.soSales2]);
  await s.p.sql('DELETE FROM public.payment_records');
  const allocations = [
    { ref_type: 'so', ref_id: r.soSales, allocated_amount: 1000000 },
    { ref_type: 'SO ', ref_id: r.soSales2, allocated_amount: 1980000 },
  ];
  const first = await call('accountant', voucher('multi', 99, 2980000, 'ev-1', allocations));
  assert.deepEqual(Object.keys(first), ['payment_id', 'id']);
  const row = await one(
    'SELECT ref_type, ref_id, ledger_direction, ledger_ref_type, method, confirmed_by, status FROM public.payment_records WHERE id = $1',
    [first.payment_id],
  );
  assert.deepEqual(row, {
    ref_type: 'multi',
    ref_id: 0,
    ledger_direction: 'ar',
    ledger_ref_type: 'multi',
    method: 'bank_transfer',
    confirmed_by: 'Khánh Kế Toán',
    status: 'posted',
  });
  assert.deepEqual(await soPaid(r.soSales), { paid_amount: 1000000, deposit_paid: 1000000, deposit_status: 'partial' });
  assert.deepEqual(await soPaid(r.soSales2), { paid_amount: 1980000, deposit_paid: 1980000, deposit_status: 'paid' });

  // The retry of a call whose answer was lost.
  const again = await call('admin', voucher('multi', 0, 7000, 'ev-1', allocations));
  assert.deepEqual(again, first);
  assert.equal((await one('SELECT count(*)::int AS n FROM public.payment_records')).n, 1);
  assert.equal((await one('SELECT count(*)::int AS n FROM public.payment_allocations')).n, 2);
  assert.equal((await one('SELECT amount FROM public.payment_records')).amount, 2980000);

  // A bad allocation takes the voucher down with it.
  const e = await s.p.fails(s.u.admin, ...voucher('so', r.soSales, 1000, 'ev-2', [{ ref_type: 'x', ref_id: 1, allocated_amount: 1 }]));
  assert.match(e.message, /phân bổ/);
  // An order or an allocation's order that is not on the cloud.
  for (const [refId, allocations] of [
    [r.soSales + 1000, []],
    [r.soSales, [{ ref_type: 'so', ref_id: r.soSales + 1000, allocated_amount: 1 }]],
  ]) {
    const missing = await s.p.fails(s.u.admin, ...voucher('so', refId, 1000, null, allocations));
    assert.match(missing.message, /Không tìm thấy/);
  }
  assert.equal((await one('SELECT count(*)::int AS n FROM public.payment_records')).n, 1);
});

test('a second void changes nothing; the order drops the voided amount', async () => {
  const { r, u } = s;
  await s.p.sql('DELETE FROM public.payment_records');
  const { payment_id: id } = await call('admin', voucher('so', r.soSales, 4000, null));
  assert.equal((await soPaid(r.soSales)).paid_amount, 4000);
  const first = await call('accountant', ['SELECT public.void_payment_record_rpc($1, $2) AS r', [id, ' sai số ']]);
  assert.equal(first.changed, true);
  const voided = await one('SELECT status, void_reason, voided_by, voided_at FROM public.payment_records WHERE id = $1', [id]);
  assert.equal(voided.status, 'voided');
  assert.equal(voided.void_reason, 'sai số');
  assert.equal(voided.voided_by, 'Khánh Kế Toán');
  assert.notEqual(voided.voided_at, '');
  assert.equal((await soPaid(r.soSales)).paid_amount, 0);
  const second = await call('admin', ['SELECT public.void_payment_record_rpc($1, $2) AS r', [id, 'khác']]);
  assert.equal(second.changed, false);
  assert.deepEqual(await one('SELECT status, void_reason, voided_by, voided_at FROM public.payment_records WHERE id = $1', [id]), voided);
  void u;
});

test('an allocation pushed twice stays one row and the purchase order follows', async () => {
  const { r } = s;
  await s.p.sql('DELETE FROM public.payment_records');
  const out = await s.p.q(
    s.u.admin,
    `SELECT public.record_payment_voucher_v2('ap', 'po', $1, 'PO-1', NULL, '', 6000, '', '', '', '', '', 'ev-ap', '[]'::jsonb) AS r`,
    [r.po],
  );
  const id = out[0].r.payment_id;
  const insert = `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
                  VALUES ($1, 'po', $2, 2500) ON CONFLICT (payment_id, ref_type, ref_id) DO NOTHING`;
  for (const who of ['accountant', 'accountant']) await s.p.q(s.u[who], insert, [id, r.po]);
  assert.equal((await one('SELECT count(*)::int AS n FROM public.payment_allocations WHERE payment_id = $1', [id])).n, 1);
  assert.equal((await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [r.po])).ap_paid_amount, 2500);
  for (const who of ['sales', 'purchasing']) {
    const e = await s.p.fails(s.u[who], insert, [id, r.po]);
    assert.equal(e.code, '42501', who);
  }
});

// The paid figures a voucher changes are no edit of the order: an edit made
// meanwhile on a machine that has not synchronised must stay the newer one.
test('a voucher, and a copy of the order differing only in its paid figures, keep the order\'s edit time', async () => {
  const { r } = s;
  const stamp = async () =>
    (await one('SELECT updated_at FROM public.sales_orders WHERE id = $1', [r.soSales])).updated_at.getTime();
  const pause = () => new Promise((done) => setTimeout(done, 5));
  const before = await stamp();
  await pause();
  await call('accountant', voucher('so', r.soSales, 1000, 'ev-keep'));
  assert.notDeepEqual(await soPaid(r.soSales), { paid_amount: '0', deposit_paid: '0', deposit_status: 'not_required' });
  assert.equal(await stamp(), before, 'the voucher');
  const paid = await soPaid(r.soSales);
  await s.p.q(s.u.accountant,
    `UPDATE public.sales_orders SET paid_amount = $2, deposit_paid = $3, deposit_status = $4 WHERE id = $1`,
    [r.soSales, paid.paid_amount, paid.deposit_paid, paid.deposit_status]);
  assert.equal(await stamp(), before, 'the accountant\'s copy of the figures');
  await pause();
  await s.p.q(s.u.accountant, `UPDATE public.sales_orders SET note = 'giao trước Tết' WHERE id = $1`, [r.soSales]);
  const edited = await stamp();
  assert.ok(edited > before, 'a note is an edit');
  await pause();
  await s.p.q(s.u.admin, `INSERT INTO public.sales_order_items (so_id, item_name) VALUES ($1, 'Ống')`, [r.soSales]);
  assert.ok((await stamp()) > edited, 'a new line still touches its order');
});

test('the void line the server adds to the order writes its amount with dots between thousands', async () => {
  const { r } = s;
  await s.p.sql('DELETE FROM public.payment_records');
  const { payment_id: id } = await call('admin', voucher('so', r.soSales, 5000000, null));
  await call('accountant', ['SELECT public.void_payment_record_rpc($1, $2) AS r', [id, 'nhập trùng']]);
  const { note } = await one('SELECT note FROM public.sales_orders WHERE id = $1', [r.soSales]);
  assert.ok(note.includes(`[Hủy chứng từ PT-${id} - 5.000.000 đ] (Khánh Kế Toán) nhập trùng`), note);
});

// An installation whose copy of the note came to hold one void line twice
// (its own line and the pulled one reading alike) must not make the cloud
// count one void twice; a copy that drops a line still gets it back.
test('a client note keeps each void line as many times as the stored note holds it', async () => {
  const { r } = s;
  await s.p.sql('DELETE FROM public.payment_records');
  const { payment_id: id } = await call('admin', voucher('so', r.soSales, 5000000, null));
  await call('accountant', ['SELECT public.void_payment_record_rpc($1, $2) AS r', [id, 'nhập trùng']]);
  const { note: stored } = await one('SELECT note FROM public.sales_orders WHERE id = $1', [r.soSales]);
  const line = stored.split('\n').find((l) => l.startsWith('[Hủy chứng từ '));
  assert.ok(line, stored);
  const voidLines = async () =>
    (await one('SELECT note FROM public.sales_orders WHERE id = $1', [r.soSales])).note
      .split('\n').filter((l) => l.trim().startsWith('[Hủy chứng từ '));
  const cases = [
    ['the line twice', `giao trước Tết\n${line}\n${line}`],
    ['the line three times, one padded', `${line}\n  ${line}\n${line}\nghi chú`],
    ['the line dropped', 'chỉ ghi chú'],
  ];
  for (const [what, note] of cases) {
    await s.p.q(s.u.accountant, 'UPDATE public.sales_orders SET note = $2 WHERE id = $1', [r.soSales, note]);
    assert.deepEqual(await voidLines(), [line], what);
  }
});
