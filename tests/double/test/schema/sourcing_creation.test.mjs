// Creating a sourcing request on the server: who may, on which quotation,
// and what the server writes itself.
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

const CREATE = `SELECT public.create_sourcing_request($1, $2, $3, $4, $5, $6, $7, $8, $9) AS r`;
const args = (over = {}) => {
  const a = {
    quote: null,
    line: null,
    item: null,
    sku: ' VAN-1 ',
    name: ' Van bi ',
    unit: ' ',
    qty: 2,
    neededBy: ' 2026-05-01 ',
    note: ' Gấp ',
    ...over,
  };
  return [a.quote, a.line, a.item, a.sku, a.name, a.unit, a.qty, a.neededBy, a.note];
};
const create = async (who, over) => (await s.p.q(s.u[who], CREATE, args(over)))[0].r;
const refusal = async (who, over) => {
  const e = await s.p.fails(s.u[who], CREATE, args(over));
  return { code: e.code, message: e.message };
};

test('roles and quotations the caller may not ask about are refused before anything is written', async () => {
  const before = (await s.p.sql('SELECT count(*)::int AS n FROM public.sourcing_requests'))[0].n;
  const role = 'Tài khoản hiện tại không có quyền tạo yêu cầu hỏi giá.';
  const locked = 'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.';
  const cases = [
    ['accountant', {}, { code: '42501', message: role }],
    ['locked', {}, { code: '42501', message: locked }],
    ['noProfile', {}, { code: '42501', message: locked }],
    // The role is refused before the quotation is looked at.
    ['accountant', { quote: 999999 }, { code: '42501', message: role }],
    ['sales', { quote: s.r.qSales2 }, { code: '42501', message: 'Bạn chỉ được hỏi giá cho báo giá của chính mình.' }],
    ['sales', { quote: 999999 }, { code: 'P0001', message: 'Không tìm thấy báo giá id=999999 trên Cloud.' }],
    ['manager', { quote: s.r.qSales, line: 999999 }, { code: 'P0001', message: 'Không tìm thấy dòng báo giá id=999999 trên Cloud.' }],
    ['manager', { item: 999999 }, { code: 'P0001', message: 'Không tìm thấy vật tư id=999999 trên Cloud.' }],
    ['purchasing', { name: '  ' }, { code: 'P0001', message: 'Vui lòng nhập tên hàng cần hỏi giá.' }],
  ];
  for (const [who, over, expected] of cases) {
    assert.deepEqual(await refusal(who, over), expected, `${who} ${JSON.stringify(over)}`);
  }
  const after = (await s.p.sql('SELECT count(*)::int AS n FROM public.sourcing_requests'))[0].n;
  assert.equal(after, before);
});

test('the server writes the status, the requester and the quotation code itself', async () => {
  const cases = [
    ['sales', { quote: s.r.qSales }, 'BG-1', 2],
    ['sales', { quote: s.r.qNobody, qty: 0 }, 'BG-3', 1],
    ['sales', { qty: -4 }, '', 1],
    ['purchasing', { quote: s.r.qSales2, qty: 'NaN' }, 'BG-2', 1],
    ['admin', { item: s.r.item, qty: 'Infinity' }, '', 1],
    ['manager', { quote: s.r.qSales2, qty: 1.5 }, 'BG-2', 1.5],
  ];
  for (const [who, over, code, qty] of cases) {
    const { id } = await create(who, over);
    assert.ok(Number.isInteger(id) && id > 0, `${who}: ${id}`);
    const row = (
      await s.p.sql(
        `SELECT quote_code, sku, item_name, unit, requested_qty, needed_by, public_note, status, requested_by,
                requested_by_id::text AS requested_by_id, supplier_id, cost_price
           FROM public.sourcing_requests WHERE id = $1`,
        [id],
      )
    )[0];
    const name = (await s.p.sql('SELECT full_name FROM public.user_profiles WHERE id = $1', [s.u[who]]))[0].full_name;
    assert.deepEqual(
      row,
      {
        quote_code: code,
        sku: 'VAN-1',
        item_name: 'Van bi',
        unit: 'Cái',
        requested_qty: qty,
        needed_by: '2026-05-01',
        public_note: 'Gấp',
        status: 'pending_sourcing',
        requested_by: name,
        requested_by_id: s.u[who],
        supplier_id: null,
        cost_price: 0,
      },
      `${who} ${JSON.stringify(over)}`,
    );
  }
});

test('a Sales user reads back the request it created through the safe view', async () => {
  const { id } = await create('sales2', {});
  const seen = await s.p.q(s.u.sales2, 'SELECT id FROM public.sourcing_requests_safe WHERE id = $1', [id]);
  assert.deepEqual(seen, [{ id }]);
  const other = await s.p.q(s.u.sales, 'SELECT id FROM public.sourcing_requests_safe WHERE id = $1', [id]);
  assert.deepEqual(other, []);
});
