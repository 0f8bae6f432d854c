// Every list a procedure takes holds at most what the program sends in one
// call: a longer one is refused before any work, a list at the limit
// reaches the procedure's own checks.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';
import { CAPS } from '../support/procedure_load.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const list = (n, first, rest) => JSON.stringify([first, ...Array.from({ length: n - 1 }, () => rest)]);

async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

test('each list argument is refused past the limit, before any work', async () => {
  const { r } = s;
  // Each call's list starts with an element its procedure refuses by its
  // own rule, so a list the limit lets through answers that rule.
  const cases = [
    {
      who: 'admin',
      call: (n) => ['SELECT public.apply_sync_tombstones($1::jsonb)', [list(n, { entity_type: 'x', entity_key: 'y', deleted_at: 'z' }, 0)]],
      within: 'ok',
      limit: CAPS.apply_sync_tombstones,
      past: (n) => `Mỗi lần đồng bộ chỉ gửi được tối đa ${CAPS.apply_sync_tombstones} bản ghi đã xóa; lần này gửi ${n}.`,
    },
    {
      who: 'purchasing',
      call: (n) => ['SELECT public.upsert_catalog_items_metadata($1::jsonb)', [list(n, 7, { sku: 'A' })]],
      within: 'P0001: Danh sách vật tư gửi lên Cloud không hợp lệ.',
      limit: CAPS.upsert_catalog_items_metadata,
      past: (n) => `Mỗi lần đồng bộ chỉ gửi được tối đa ${CAPS.upsert_catalog_items_metadata} vật tư lên Cloud; lần này gửi ${n}.`,
    },
    {
      who: 'manager',
      call: (n) => ['SELECT public.replace_quote_items($1, $2::jsonb)', [r.qSales + 1000, list(n, {}, {})]],
      within: `P0001: Không tìm thấy báo giá id=${r.qSales + 1000} trên Cloud.`,
      limit: CAPS.replace_quote_items,
      past: (n) => `Một báo giá chỉ gửi được tối đa ${CAPS.replace_quote_items} hạng mục lên Cloud; báo giá này có ${n} hạng mục.`,
    },
    {
      who: 'accountant',
      call: (n) => [
        `SELECT public.record_payment_voucher_v2('ar', 'multi', 0, '', NULL, '', 1000, '', '', '', '', '', NULL, $1::jsonb)`,
        [list(n, { ref_type: 'x', ref_id: 1, allocated_amount: 1 }, { ref_type: 'so', ref_id: r.soSales, allocated_amount: 0 })],
      ],
      within: 'P0001: Dòng phân bổ thanh toán không hợp lệ (ref_type x, ref_id 1).',
      limit: CAPS.record_payment_voucher_v2,
      past: (n) => `Một chứng từ thu/chi chỉ gửi được tối đa ${CAPS.record_payment_voucher_v2} dòng phân bổ lên Cloud; chứng từ này có ${n} dòng.`,
    },
    {
      who: 'sales',
      call: (n) => [
        `SELECT public.request_pending_dispatch_dn_rpc('DN-9', $1, '', '', '', $2::jsonb)`,
        [r.soSales + 1000, list(n, { delivered_qty: 1 }, { delivered_qty: 1 })],
      ],
      within: `P0001: Không tìm thấy đơn hàng bán id=${r.soSales + 1000} trên Cloud.`,
      limit: CAPS.request_pending_dispatch_dn_rpc,
      past: (n) => `Một yêu cầu xuất kho chỉ gửi được tối đa ${CAPS.request_pending_dispatch_dn_rpc} dòng hàng lên Cloud; yêu cầu này có ${n} dòng.`,
    },
  ];
  const tombstones = async () => (await s.p.sql('SELECT count(*)::int AS n FROM public.deleted_records'))[0].n;
  const kept = await tombstones();
  for (const c of cases) {
    const name = c.call(1)[0];
    assert.equal(await outcome(c.who, ...c.call(c.limit)), c.within, `${name} at the limit`);
    for (const n of [c.limit + 1, 5000, 40000]) {
      assert.equal(await outcome(c.who, ...c.call(n)), `22023: ${c.past(n)}`, `${name} with ${n}`);
    }
    // A locked account hears that it is locked, whatever it sends.
    assert.match(await outcome('locked', ...c.call(c.limit + 1)), /^42501: Tài khoản Cloud chưa được kích hoạt/, name);
  }
  assert.equal(await tombstones(), kept);
});
