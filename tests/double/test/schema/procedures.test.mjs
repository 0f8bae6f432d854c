// The single-action procedures: who may call them, their argument errors and
// what they change.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const call = async (who, text, params) => (await s.p.q(s.u[who], text, params))[0].r;
const refusal = async (who, text, params) => {
  const e = await s.p.fails(s.u[who], text, params);
  return { code: e.code, message: e.message };
};

const PAY = `SELECT public.record_payment_record($1, $2, $3, $4, '2026-12-31', $5, 'FT1', 'ghi chú', $6) AS r`;
const RELEASE = `SELECT public.release_sales_order_reservation($1, $2, 'giải phóng', $3) AS r`;
const OVERRIDE = `SELECT public.set_sales_order_credit_override($1, $2) AS r`;
const QUOTE = `SELECT public.submit_or_approve_quote($1, $2, $3) AS r`;

test('each procedure refuses the roles it does not serve before looking at its arguments', async () => {
  const pay = 'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.';
  const release = 'Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền giải phóng giữ chỗ tồn kho.';
  const override = 'Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ công nợ / tiền cọc.';
  const approve = 'Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ biên lợi nhuận báo giá.';
  const quote = 'Tài khoản hiện tại không có quyền thực hiện thao tác trên báo giá.';
  const locked = 'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.';
  const cases = [
    ['sales', PAY, ['ar', 'so', 0, 0, '', null], pay],
    ['purchasing', PAY, ['ar', 'so', 0, 0, '', null], pay],
    ['locked', PAY, ['ar', 'so', 0, 0, '', null], locked],
    ['noProfile', PAY, ['ar', 'so', 0, 0, '', null], locked],
    ['sales', RELEASE, [0, false, null], release],
    ['accountant', RELEASE, [0, false, null], release],
    ['sales', OVERRIDE, [0, ''], override],
    ['purchasing', OVERRIDE, [0, ''], override],
    ['accountant', OVERRIDE, [0, ''], override],
    ['sales', QUOTE, [0, 'approve', ''], approve],
    ['purchasing', QUOTE, [0, ' APPROVE ', ''], approve],
    ['purchasing', QUOTE, [0, 'submit', ''], quote],
    ['accountant', QUOTE, [0, 'reject', ''], quote],
    ['locked', QUOTE, [0, 'submit', ''], locked],
  ];
  for (const [who, text, params, message] of cases) {
    assert.deepEqual(await refusal(who, text, params), { code: '42501', message }, `${who} ${text}`);
  }
});

test('argument errors are Vietnamese texts with code P0001', async () => {
  const { r } = s;
  const cases = [
    ['accountant', PAY, ['ar', 'so', 0, 1000, '', null], 'Mã chứng từ tham chiếu (ref_id) không hợp lệ.'],
    ['accountant', PAY, ['ar', 'so', r.soSales, 0, '', null], 'Số tiền thanh toán phải lớn hơn 0.'],
    ['accountant', PAY, ['ar', 'so', r.soSales, -5, '', null], 'Số tiền thanh toán phải lớn hơn 0.'],
    ['accountant', PAY, ['expense', 'so', r.soSales, 5, '', null], 'Loại thanh toán không hợp lệ: expense (chỉ hỗ trợ ar, ap).'],
    ['accountant', PAY, ['ar', 'po', r.po, 5, '', null], 'Loại chứng từ po không khớp với loại thanh toán ar.'],
    ['accountant', PAY, ['ar', 'so', 999999, 5, '', null], 'Không tìm thấy đơn hàng bán id=999999 trên Cloud.'],
    ['accountant', PAY, ['ap', 'po', 999999, 5, '', null], 'Không tìm thấy đơn mua hàng id=999999 trên Cloud.'],
    ['purchasing', RELEASE, [0, false, null], 'Mã đơn hàng (so_id) không hợp lệ.'],
    ['purchasing', RELEASE, [999999, false, null], 'Không tìm thấy đơn hàng bán id=999999 trên Cloud.'],
    ['manager', OVERRIDE, [0, 'lý do'], 'Mã đơn hàng (so_id) không hợp lệ.'],
    ['manager', OVERRIDE, [r.soSales, '   '], 'Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc.'],
    ['manager', OVERRIDE, [999999, 'lý do'], 'Không tìm thấy đơn hàng bán id=999999 trên Cloud.'],
    ['manager', QUOTE, [0, 'submit', ''], 'Mã báo giá (quote_id) không hợp lệ.'],
    ['manager', QUOTE, [r.qSales, 'publish', ''], 'Thao tác báo giá không hợp lệ: publish.'],
    ['sales', QUOTE, [r.qSales2, 'submit', ''], `Không tìm thấy báo giá id=${r.qSales2} trên Cloud.`],
  ];
  for (const [who, text, params, message] of cases) {
    assert.deepEqual(await refusal(who, text, params), { code: 'P0001', message }, `${who} ${params}`);
  }
});

test('a payment updates the deposit state of its order, bank fee tolerance included', async () => {
  await s.p.sql('UPDATE public.company_settings SET bank_fee_tolerance_vnd = 20000');
  // required, override, payments → paid, deposit_paid, status
  const cases = [
    [0, '', [500000], 500000, 0, 'not_required'],
    [1000000, '', [1000000], 1000000, 1000000, 'paid'],
    [1000000, '', [980000], 980000, 980000, 'paid'],
    [1000000, '', [979999], 979999, 979999, 'partial'],
    [1000000, '', [600000, 600000], 1200000, 1000000, 'paid'],
    [1000000, 'Minh', [100000], 100000, 100000, 'overridden'],
    [1000000, 'Minh', [990000], 990000, 990000, 'paid'],
  ];
  let n = 0;
  for (const [required, override, payments, paid, depositPaid, status] of cases) {
    const so = (
      await one(
        `INSERT INTO public.sales_orders (so_code, deposit_required, credit_override_by, deposit_status)
         VALUES ($1, $2, $3, CASE WHEN $3 = '' THEN 'unpaid' ELSE 'overridden' END) RETURNING id`,
        [`SO-D${++n}`, required, override],
      )
    ).id;
    for (const amount of payments) await call('accountant', PAY, ['ar', 'so', so, amount, '', null]);
    const row = await one('SELECT paid_amount, deposit_paid, deposit_status FROM public.sales_orders WHERE id = $1', [so]);
    assert.deepEqual(row, { paid_amount: paid, deposit_paid: depositPaid, deposit_status: status }, `case ${n}`);
  }
});

test('a payment is posted, confirmed by the caller and allocated once; its event id makes it single', async () => {
  const so = (await one(`INSERT INTO public.sales_orders (so_code, customer_name) VALUES ('SO-E', 'Hòa Bình') RETURNING id`)).id;
  const first = await call('accountant', PAY, ['ar', 'so', so, 300000, ' ', 'evt-1']);
  assert.deepEqual(Object.keys(first), ['payment_id', 'id']);
  assert.equal(first.payment_id, first.id);
  const again = await call('manager', PAY, ['ar', 'so', so, 999999, 'cash', 'evt-1']);
  assert.deepEqual(again, first);
  const row = await one('SELECT * FROM public.payment_records WHERE id = $1', [first.id]);
  assert.equal(row.status, 'posted');
  assert.equal(row.method, 'bank_transfer');
  assert.equal(row.confirmed_by, 'Khánh Kế Toán');
  assert.equal(row.ref_code, 'SO-E');
  assert.equal(row.partner_name, 'Hòa Bình');
  assert.equal(row.ledger_direction, 'ar');
  assert.equal(row.created_by, s.u.accountant);
  const allocations = await s.p.sql('SELECT allocated_amount FROM public.payment_allocations WHERE payment_id = $1', [
    first.id,
  ]);
  assert.deepEqual(allocations, [{ allocated_amount: 300000 }]);
  assert.equal((await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [so])).paid_amount, 300000);

  // Blank event ids never collide.
  await call('accountant', PAY, ['ar', 'so', so, 1, '', '']);
  await call('accountant', PAY, ['ar', 'so', so, 1, '', null]);
  assert.equal((await one('SELECT paid_amount FROM public.sales_orders WHERE id = $1', [so])).paid_amount, 300002);
});

test('a supplier payment adds to the purchase order paid amount', async () => {
  const po = (await one(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-P') RETURNING id`)).id;
  await call('admin', PAY, ['AP', '', po, 700000, '', null]);
  await call('accountant', PAY, ['ap', 'po', po, 300000, '', null]);
  assert.equal((await one('SELECT ap_paid_amount FROM public.purchase_orders WHERE id = $1', [po])).ap_paid_amount, 1000000);
});

test('releasing a reservation frees each line once and never takes stock reservations below zero', async () => {
  const item = (
    await one(`INSERT INTO public.catalog_items (sku, name, stock_qty, reserved_qty) VALUES ('A', 'Máy A', 8, 3) RETURNING id`)
  ).id;
  const so = (await one(`INSERT INTO public.sales_orders (so_code, reservation_expires_at) VALUES ('SO-R', 'x') RETURNING id`))
    .id;
  await s.p.sql(
    // A line holds no more than it orders.
    `INSERT INTO public.sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
     VALUES ($1, $2, 'A', 'Máy A', 2, 2), ($1, $2, 'A', 'Máy A', 4, 4), ($1, NULL, '', 'Ngoài danh mục', 1, 1),
            ($1, $2, 'A', 'Máy A', 3, 0)`,
    [so, item],
  );
  const res = await call('purchasing', RELEASE, [so, false, 'evt-r']);
  assert.deepEqual(res, { so_id: so, status: 'confirmed', released_lines: 3, released_qty: 7, idempotent: false });
  assert.equal((await one('SELECT reserved_qty FROM public.catalog_items WHERE id = $1', [item])).reserved_qty, 0);
  const lines = await s.p.sql('SELECT reserved_qty FROM public.sales_order_items WHERE so_id = $1', [so]);
  assert.ok(lines.every((l) => l.reserved_qty === 0));
  const moves = await s.p.sql(
    `SELECT movement_type, qty_delta, stock_after, reference_code, event_id FROM public.inventory_movements
      WHERE reference_code = 'SO-R' ORDER BY id`,
  );
  assert.deepEqual(
    moves.map((m) => [m.movement_type, m.qty_delta, m.stock_after, m.event_id]),
    [
      // One event id per movement: the later lines carry their number.
      ['quote_release', 2, 8, 'evt-r'],
      ['quote_release', 4, 8, 'evt-r:2'],
      ['quote_release', 1, 0, 'evt-r:3'],
    ],
  );

  // The same event again, even asking to cancel, changes nothing.
  await s.p.sql('UPDATE public.sales_order_items SET reserved_qty = 1 WHERE so_id = $1', [so]);
  const repeat = await call('manager', RELEASE, [so, true, 'evt-r']);
  assert.equal(repeat.idempotent, true);
  assert.equal((await one('SELECT status FROM public.sales_orders WHERE id = $1', [so])).status, 'confirmed');
  assert.equal((await s.p.sql(`SELECT id FROM public.inventory_movements WHERE reference_code = 'SO-R'`)).length, 3);

  // A new release with cancel ends the order.
  const cancel = await call('admin', RELEASE, [so, true, null]);
  assert.equal(cancel.status, 'cancelled');
  const order = await one('SELECT status, reservation_expires_at FROM public.sales_orders WHERE id = $1', [so]);
  assert.deepEqual(order, { status: 'cancelled', reservation_expires_at: '' });
});

test('a credit override names the caller and keeps a paid deposit paid', async () => {
  const cases = [
    ['unpaid', 'overridden'],
    ['partial', 'overridden'],
    ['paid', 'paid'],
  ];
  let n = 0;
  for (const [before, afterStatus] of cases) {
    const so = (
      await one(`INSERT INTO public.sales_orders (so_code, deposit_status) VALUES ($1, $2) RETURNING id`, [`SO-O${++n}`, before])
    ).id;
    const res = await call('manager', OVERRIDE, [so, '  khách quen  ']);
    assert.deepEqual(res, { so_id: so, deposit_status: afterStatus, credit_override_by: 'Minh Quản Lý' });
    const row = await one('SELECT credit_override_by, credit_override_reason FROM public.sales_orders WHERE id = $1', [so]);
    assert.deepEqual(row, { credit_override_by: 'Minh Quản Lý', credit_override_reason: 'khách quen' });
  }
});

test('a Sales submission runs the pricing policy; managers send at once', async () => {
  await s.p.sql('UPDATE public.company_settings SET sales_max_discount_pct = 10, min_margin_pct = 15');
  let n = 0;
  const quote = async (by, discount, lines) => {
    const id = (
      await one(
        `INSERT INTO public.quotes (quote_code, created_by, discount_type, discount_value) VALUES ($1, $2, 'percent', $3) RETURNING id`,
        [`BG-P${++n}`, by, discount],
      )
    ).id;
    for (const [i, [name, qty, price, cost, floor]] of lines.entries()) {
      await s.p.sql(
        `INSERT INTO public.quote_items (quote_id, sort_order, item_name, quantity, unit_price, cost_price, floor_price)
         VALUES ($1, $2, $3, $4, $5, $6, $7)`,
        [id, i, name, qty, price, cost, floor],
      );
    }
    return id;
  };
  const { u } = s;
  const good = [['Máy A', 2, 1000000, 700000, 900000]];
  const cases = [
    ['sales', 0, good, 'sent', []],
    ['sales', 0, [['Máy A', 1, 800000, 600000, 900000]], 'pending_approval',
      ['Dòng #1: "Máy A" có giá net sau CK (800.000 đ) thấp hơn giá sàn (900.000 đ)']],
    ['sales', 0, [['Máy B', 1, 800000, 0, 0]], 'pending_approval',
      // Sales reads a missing cost or a low margin only as the approval
      // notice: the reason itself tells of the cost.
      ['Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.']],
    ['sales', 12, [['Máy C', 1, 1000000, 500000, 0]], 'pending_approval',
      ['Chiết khấu thực tế (12,00%) vượt trần cho phép (10,00%)']],
    ['sales', 0, [['Máy D', 1, 1000000, 900000, 0]], 'pending_approval',
      ['Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.']],
    ['manager', 0, [['Máy B', 1, 800000, 0, 0]], 'sent', []],
    ['admin', 50, [['Máy D', 1, 1000000, 900000, 950000]], 'sent', []],
  ];
  for (const [who, discount, lines, status, reasons] of cases) {
    const id = await quote(who === 'sales' ? u.sales : null, discount, lines);
    const res = await call(who, QUOTE, [id, 'submit', '']);
    assert.deepEqual(res, { quote_id: id, status, needs_approval: reasons.length > 0, reasons }, `${who} ${lines}`);
    const row = await one('SELECT status FROM public.quotes WHERE id = $1', [id]);
    assert.equal(row.status, status);
  }
});

test('approve, reject and return to draft', async () => {
  const id = (await one(`INSERT INTO public.quotes (quote_code, status, created_by) VALUES ('BG-F', 'pending_approval', $1) RETURNING id`, [s.u.sales])).id;
  const approved = await call('manager', QUOTE, [id, ' Approve ', '']);
  assert.deepEqual(approved, { quote_id: id, status: 'sent', needs_approval: false, reasons: [] });
  const row = await one('SELECT status, approved_by, approved_at FROM public.quotes WHERE id = $1', [id]);
  assert.equal(row.approved_by, 'Minh Quản Lý');
  assert.match(row.approved_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);

  // A sent quotation submitted again is answered as it stands.
  assert.deepEqual(await call('sales', QUOTE, [id, '', '']), { quote_id: id, status: 'sent', needs_approval: false, reasons: [] });

  await call('sales', QUOTE, [id, 'reject', 'Khách chọn hãng khác']);
  assert.deepEqual(await one('SELECT status, lost_reason FROM public.quotes WHERE id = $1', [id]), {
    status: 'rejected',
    lost_reason: 'Khách chọn hãng khác',
  });
  const draft = await call('admin', QUOTE, [id, 'return_draft', 'sửa giá']);
  assert.equal(draft.status, 'draft');

  await s.p.sql(`UPDATE public.quotes SET status = 'superseded' WHERE id = $1`, [id]);
  assert.deepEqual(await refusal('admin', QUOTE, [id, 'approve', '']), {
    code: 'P0001',
    message: 'Báo giá đã có phiên bản mới hơn, không thể duyệt phiên bản này.',
  });
});
