// What a voucher may be allocated: positive amounts, no more than the
// voucher holds, orders of its own side and partner, nothing on a voided
// voucher; through the voucher procedure and through the table alike.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
let v;
beforeEach(async () => {
  s = await scenario();
  const { r } = s;
  const id = async (text, params) => (await s.p.sql(text, params))[0].id;
  r.customer2 = await id(`INSERT INTO public.customers (name) VALUES ('Công ty Sao Mai') RETURNING id`);
  r.supplier2 = await id(`INSERT INTO public.suppliers (name) VALUES ('Nhà cung cấp Tây Nam') RETURNING id`);
  await s.p.sql('UPDATE public.sales_orders SET customer_id = $1 WHERE id = $2', [r.customer, r.soSales]);
  await s.p.sql('UPDATE public.sales_orders SET customer_id = $1 WHERE id = $2', [r.customer2, r.soSales2]);
  await s.p.sql('UPDATE public.purchase_orders SET supplier_id = $1 WHERE id = $2', [r.supplier, r.po]);
  r.po2 = await id(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ('PO-2', $1) RETURNING id`, [
    r.supplier2,
  ]);
  const pay = (direction, partner, amount, code, status = 'posted') =>
    id(
      `INSERT INTO public.payment_records (direction, ref_type, ref_id, ref_code, partner_id, amount, status)
       VALUES ($1, 'multi', 0, $2, $3, $4, $5) RETURNING id`,
      [direction, code, partner, amount, status],
    );
  v = {
    ar: await pay('ar', r.customer, 1000000, 'PT-1'),
    arHalf: await pay('ar', r.customer, 1000000, 'PT-2'),
    arLoose: await pay('ar', null, 1000000, 'PT-3'),
    ap: await pay('ap', r.supplier, 500000, 'PC-1'),
    voided: await pay('ar', r.customer, 1000000, 'PT-4', 'voided'),
    refund: await pay('ar_refund', r.customer, 1000000, 'HOAN-KH-1'),
    expense: await pay('expense', null, 1000000, 'CHI-PHI'),
  };
  await s.p.sql(
    `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES ($1, 'so', $2, 600000)`,
    [v.arHalf, r.soSales],
  );
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];

// Runs the statement as the caller and rolls it back: 'ok', or the code and
// the text of the refusal.
async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

const INSERT = `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES `;
const direct = (payment, type, ref, amount) => [`${INSERT} ($1, $2, $3, $4)`, [payment, type, ref, amount]];
const voucher = (direction, partner, amount, allocations) => [
  `SELECT public.record_payment_voucher_v2($1, 'multi', 0, 'PT-9', $2, '', $3, '2026-12-31', '', '', '', '', NULL, $4::jsonb)`,
  [direction, partner, amount, JSON.stringify(allocations)],
];
const so = (ref_id, allocated_amount) => ({ ref_type: 'so', ref_id, allocated_amount });
const po = (ref_id, allocated_amount) => ({ ref_type: 'po', ref_id, allocated_amount });

test('allocations per path and role', async () => {
  const { r } = s;
  const label = (id, code) => `id=${id} (${code})`;
  const refused = (text) => `23514: ${text}`;
  const over = (total, id, code, amount) =>
    refused(`Tổng số tiền phân bổ (${total} đ) vượt quá số tiền của chứng từ thu/chi ${label(id, code)} (${amount} đ).`);
  const positive = (id, code) =>
    refused(`Số tiền phân bổ của chứng từ thu/chi ${label(id, code)} cho mỗi chứng từ phải lớn hơn 0.`);
  const side = (type, direction, id, code) =>
    refused(`Loại chứng từ phân bổ '${type}' không khớp với hướng thanh toán '${direction}' của chứng từ thu/chi ${label(id, code)}.`);
  const cases = [
    // actor, statement, outcome
    ['accountant', direct(v.ar, 'so', r.soSales, 1000000), 'ok'],
    ['admin', direct(v.ar, 'so', r.soSales, 1000000), 'ok'],
    ['manager', direct(v.ar, 'so', r.soNobody, 1), 'ok'],
    ['accountant', direct(v.ar, 'so', r.soSales, 1000001), over(1000001, v.ar, 'PT-1', 1000000)],
    ['accountant', direct(v.arHalf, 'so', r.soNobody, 400000), 'ok'],
    ['accountant', direct(v.arHalf, 'so', r.soNobody, 400001), over(1000001, v.arHalf, 'PT-2', 1000000)],
    ['admin', direct(v.arHalf, 'so', r.soNobody, 1000000), over(1600000, v.arHalf, 'PT-2', 1000000)],
    [
      'accountant',
      [`${INSERT} ($1, 'so', $2, 600000), ($1, 'so', $3, 600000)`, [v.ar, r.soSales, r.soNobody]],
      over(1200000, v.ar, 'PT-1', 1000000),
    ],
    ['accountant', direct(v.ar, 'so', r.soSales, 0), positive(v.ar, 'PT-1')],
    ['accountant', direct(v.ar, 'so', r.soSales, -500), positive(v.ar, 'PT-1')],
    ['accountant', direct(v.ar, 'po', r.po, 1000), side('po', 'ar', v.ar, 'PT-1')],
    ['accountant', direct(v.ap, 'so', r.soSales, 1000), side('so', 'ap', v.ap, 'PC-1')],
    ['accountant', direct(v.ap, 'po', r.po, 500000), 'ok'],
    ['accountant', direct(v.refund, 'so', r.soSales, 1000), side('so', 'ar_refund', v.refund, 'HOAN-KH-1')],
    ['accountant', direct(v.expense, 'so', r.soSales, 1000), side('so', 'expense', v.expense, 'CHI-PHI')],
    [
      'accountant',
      direct(v.ar, 'so', r.soSales2, 1000),
      refused(`Đơn hàng SO-3 thuộc khách hàng khác với đối tác của chứng từ thu/chi ${label(v.ar, 'PT-1')}.`),
    ],
    ['accountant', direct(v.arLoose, 'so', r.soSales2, 1000), 'ok'],
    [
      'accountant',
      direct(v.ap, 'po', r.po2, 1000),
      refused(`Đơn mua hàng PO-2 thuộc nhà cung cấp khác với đối tác của chứng từ thu/chi ${label(v.ap, 'PC-1')}.`),
    ],
    [
      'accountant',
      direct(v.voided, 'so', r.soSales, 1000),
      refused(`Chứng từ thu/chi ${label(v.voided, 'PT-4')} đã bị hủy (void), không thể phân bổ thêm.`),
    ],
    ['sales', direct(v.ar, 'so', r.soSales, 1000), '42501: new row violates row-level security policy for table "payment_allocations"'],
    ['purchasing', direct(v.ap, 'po', r.po, 1000), '42501: new row violates row-level security policy for table "payment_allocations"'],
    // The voucher procedure, whose vouchers are new and named by their id.
    ['accountant', voucher('ar', r.customer, 1000000, [so(r.soSales, 1000000)]), 'ok'],
    ['accountant', voucher('ar', r.customer, 1, [so(r.soSales, 1000000)]), /^23514: Tổng số tiền phân bổ \(1000000 đ\) vượt quá số tiền của chứng từ thu\/chi id=\d+ \(PT-9\) \(1 đ\)\.$/],
    ['accountant', voucher('ar', null, 1000, [so(r.soSales, 600), so(r.soNobody, 500)]), /^23514: Tổng số tiền phân bổ \(1100 đ\)/],
    ['accountant', voucher('ar', null, 1000, [so(r.soSales, 600), so(r.soSales, 400)]), 'ok'],
    ['accountant', voucher('ar', null, 1000, [so(r.soSales, 0)]), /^23514: Số tiền phân bổ của chứng từ thu\/chi id=\d+ \(PT-9\)/],
    ['accountant', voucher('ar', null, 1000, [so(r.soSales, -1)]), /^23514: Số tiền phân bổ/],
    ['accountant', voucher('ar', null, 1000, [po(r.po, 1000)]), /^23514: Loại chứng từ phân bổ 'po' không khớp với hướng thanh toán 'ar'/],
    ['accountant', voucher('ap', r.supplier, 1000, [so(r.soSales, 1000)]), /^23514: Loại chứng từ phân bổ 'so' không khớp/],
    ['accountant', voucher('ar_refund', r.customer, 1000, [so(r.soSales, 1000)]), /^23514: Loại chứng từ phân bổ 'so' không khớp với hướng thanh toán 'ar_refund'/],
    ['accountant', voucher('ar', r.customer, 1000, [so(r.soSales2, 1000)]), /^23514: Đơn hàng SO-3 thuộc khách hàng khác/],
    ['accountant', voucher('ap', r.supplier, 1000, [po(r.po2, 1000)]), /^23514: Đơn mua hàng PO-2 thuộc nhà cung cấp khác/],
    ['admin', voucher('ap', r.supplier, 1000, [po(r.po, 1000)]), 'ok'],
  ];
  const before = await one('SELECT count(*)::int AS n, coalesce(sum(allocated_amount), 0)::bigint AS total FROM public.payment_allocations');
  for (const [who, [text, params], expected] of cases) {
    const got = await outcome(who, text, params);
    const name = `${who}: ${text.slice(0, 60)} ${JSON.stringify(params)}`;
    if (expected instanceof RegExp) assert.match(got, expected, name);
    else assert.equal(got, expected, name);
  }
  assert.deepEqual(
    await one('SELECT count(*)::int AS n, coalesce(sum(allocated_amount), 0)::bigint AS total FROM public.payment_allocations'),
    before,
    'every case rolled back',
  );
});

test('an order reads paid no more than the cash recorded for it', async () => {
  const { r } = s;
  const paid = async () => (await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [r.soSales])).paid_amount;
  const start = await paid();
  await s.p.fails(s.u.accountant, ...voucher('ar', r.customer, 1, [so(r.soSales, 1000000)]));
  await s.p.fails(s.u.accountant, ...direct(v.arHalf, 'so', r.soSales2, 1000000));
  assert.equal(await paid(), start);
});

// A voucher voided before it first reached the cloud is sent as a posted
// voucher with its allocations and then voided; a retried allocation push
// that meets the allocations already there changes nothing and is no error.
test('a voucher recorded with its allocations and then voided; its allocations pushed again', async () => {
  const { r } = s;
  const paid = async () => (await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [r.soSales])).paid_amount;
  const start = await paid();
  const [{ r: made }] = await s.p.q(
    s.u.accountant,
    `SELECT public.record_payment_voucher_v2('ar', 'multi', 0, 'PT-7', $1, '', 900000, '2026-12-31', '', '', '', '',
       'ev-late-void', $2::jsonb) AS r`,
    [r.customer, JSON.stringify([so(r.soSales, 500000), so(r.soNobody, 400000)])],
  );
  const id = made.payment_id;
  await s.p.q(s.u.accountant, 'SELECT public.void_payment_record_rpc($1, $2)', [id, 'lập nhầm']);
  const again = `${INSERT} ($1, 'so', $2, 500000), ($1, 'so', $3, 400000)
                 ON CONFLICT (payment_id, ref_type, ref_id) DO NOTHING`;
  assert.equal(await outcome('accountant', again, [id, r.soSales, r.soNobody]), 'ok');
  assert.match(await outcome('accountant', ...direct(id, 'so', r.soFromSalesQuote, 1)), /^23514: .*đã bị hủy \(void\)/);
  assert.deepEqual(await s.p.sql('SELECT allocated_amount FROM public.payment_allocations WHERE payment_id = $1 ORDER BY id', [id]), [
    { allocated_amount: 500000 },
    { allocated_amount: 400000 },
  ]);
  assert.equal(await paid(), start, 'the voided voucher pays nothing');
  // The retried creation answers the voucher it made and adds nothing.
  const [{ r: retried }] = await s.p.q(
    s.u.accountant,
    `SELECT public.record_payment_voucher_v2('ar', 'multi', 0, 'PT-7', $1, '', 900000, '', '', '', '', '',
       'ev-late-void', $2::jsonb) AS r`,
    [r.customer, JSON.stringify([so(r.soSales, 500000), so(r.soNobody, 400000)])],
  );
  assert.equal(retried.payment_id, id);
});

test('two callers allocating one voucher at once take turns', async () => {
  const { r } = s;
  const a = s.p.client();
  const b = s.p.client();
  await a.connect();
  await b.connect();
  let second;
  await s.p.as(
    s.u.accountant,
    async (query) => {
      await query(...direct(v.ar, 'so', r.soSales, 600000));
      second = s.p.as(s.u.admin, (q) => q(...direct(v.ar, 'so', r.soNobody, 600000)), { client: b }).then(
        () => 'ok',
        (e) => `${e.code}: ${e.message}`,
      );
      // Long enough for the second caller to be waiting on the voucher.
      await new Promise((done) => setTimeout(done, 200));
    },
    { client: a },
  );
  assert.match(await second, /^23514: Tổng số tiền phân bổ \(1200000 đ\)/);
  assert.equal((await one('SELECT sum(allocated_amount)::bigint AS n FROM public.payment_allocations WHERE payment_id = $1', [v.ar])).n, 600000);
});
