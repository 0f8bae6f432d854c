// One small company: a user per role, two Sales users, a locked one and one
// whose profile is gone, and a handful of rows owned by each of them.
import { Project } from './pg_fixture.mjs';

export async function scenario() {
  const p = await Project.create();
  const u = {
    admin: await p.user('admin', { full_name: 'An Quản Trị' }),
    manager: await p.user('manager', { full_name: 'Minh Quản Lý' }),
    sales: await p.user('sales', { full_name: 'Sơn Kinh Doanh' }),
    sales2: await p.user('sales', { full_name: 'Sang Kinh Doanh' }),
    purchasing: await p.user('purchasing', { full_name: 'Phúc Mua Hàng' }),
    accountant: await p.user('accountant', { full_name: 'Khánh Kế Toán' }),
    locked: await p.user('sales', { active: false, full_name: 'Lâm Bị Khóa' }),
    noProfile: await p.user('sales'),
  };
  await p.sql('DELETE FROM public.user_profiles WHERE id = $1', [u.noProfile]);

  const one = async (text, params) => (await p.sql(text, params))[0].id;
  const r = {};
  r.customer = await one(`INSERT INTO public.customers (name) VALUES ('Công ty Hòa Bình') RETURNING id`);
  r.item = await one(
    `INSERT INTO public.catalog_items (sku, name, stock_qty, reserved_qty, cost_price, floor_price)
     VALUES ('MAY-01', 'Máy nén khí', 10, 5, 700000, 900000) RETURNING id`,
  );
  const quote = (code, by) =>
    one(`INSERT INTO public.quotes (quote_code, created_by) VALUES ($1, $2) RETURNING id`, [code, by]);
  r.qSales = await quote('BG-1', u.sales);
  r.qSales2 = await quote('BG-2', u.sales2);
  r.qNobody = await quote('BG-3', null);
  for (const q of [r.qSales, r.qSales2, r.qNobody]) {
    await p.sql(`INSERT INTO public.quote_items (quote_id, item_name) VALUES ($1, 'Dòng')`, [q]);
  }
  const order = (code, by, quoteId) =>
    one(`INSERT INTO public.sales_orders (so_code, created_by, quote_id) VALUES ($1, $2, $3) RETURNING id`, [
      code,
      by,
      quoteId,
    ]);
  r.soSales = await order('SO-1', u.sales, null);
  r.soFromSalesQuote = await order('SO-2', u.sales2, r.qSales);
  r.soSales2 = await order('SO-3', u.sales2, r.qSales2);
  r.soNobody = await order('SO-4', null, null);
  r.soFromNobodyQuote = await order('SO-5', u.sales2, r.qNobody);
  for (const so of [r.soSales, r.soFromSalesQuote, r.soSales2, r.soNobody, r.soFromNobodyQuote]) {
    await p.sql(`INSERT INTO public.sales_order_items (so_id, item_name) VALUES ($1, 'Dòng')`, [so]);
  }
  r.po = await one(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-1') RETURNING id`);
  await p.sql(
    `INSERT INTO public.inventory_movements (catalog_item_id, item_name, movement_type) VALUES ($1, 'Máy', 'in')`,
    [r.item],
  );
  const pay = (direction, refType, refId, ledger = '') =>
    one(
      `INSERT INTO public.payment_records (direction, ref_type, ref_id, ledger_direction, amount)
       VALUES ($1, $2, $3, $4, 1000) RETURNING id`,
      [direction, refType, refId, ledger],
    );
  r.payOwnOrder = await pay('ar', 'so', r.soSales);
  r.refundFromOwnQuote = await pay('ar_refund', 'so', r.soFromSalesQuote);
  r.payOtherOrder = await pay('ar', 'so', r.soSales2);
  r.payAp = await pay('ap', 'po', r.po);
  r.payLedgerAr = await pay('in', 'so', r.soSales, 'AR');
  r.payByAllocation = await pay('ar', 'other', 0);
  await p.sql(
    `INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES ($1, 'so', $2, 1000)`,
    [r.payByAllocation, r.soNobody],
  );

  // The supplier side and the documents hanging on the orders.
  r.supplier = await one(`INSERT INTO public.suppliers (name) VALUES ('Nhà cung cấp Đông Á') RETURNING id`);
  const request = (quoteId, by) =>
    one(
      `INSERT INTO public.sourcing_requests (quote_id, requested_by_id, item_name, supplier_id, supplier_name,
         cost_price, vendor_quote_ref, vendor_quotes_json)
       VALUES ($1, $2, 'Van', $3, 'Đông Á', 450000, 'VQ-1', '[{"price":450000}]') RETURNING id`,
      [quoteId, by, r.supplier],
    );
  r.srOwn = await request(null, u.sales);
  r.srOnOwnQuote = await request(r.qSales, u.sales2);
  r.srOnNobodyQuote = await request(r.qNobody, null);
  r.srNobody = await request(null, null);
  r.srOther = await request(r.qSales2, u.sales2);
  r.srOtherLoose = await request(null, u.sales2);
  r.poItem = await one(
    `INSERT INTO public.purchase_order_items (po_id, item_name, unit_cost, line_total) VALUES ($1, 'Van', 450000, 450000)
     RETURNING id`,
    [r.po],
  );
  r.grn = await one(
    `INSERT INTO public.goods_receipts (grn_code, po_id, supplier_name) VALUES ('GRN-1', $1, 'Đông Á') RETURNING id`,
    [r.po],
  );
  const note = (code, soId) =>
    one(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ($1, $2) RETURNING id`, [code, soId]);
  r.dnSales = await note('DN-1', r.soSales);
  r.dnSales2 = await note('DN-3', r.soSales2);
  for (const dn of [r.dnSales, r.dnSales2]) {
    await p.sql(`INSERT INTO public.delivery_note_items (dn_id, item_name, actual_unit_cost) VALUES ($1, 'Dòng', 680000)`, [
      dn,
    ]);
  }
  const ticket = (code, type, soId, by) =>
    one(
      `INSERT INTO public.rma_tickets (rma_code, ticket_type, so_id, created_by, supplier_id, supplier_name,
         vendor_supplier_id, vendor_ap_credit_amount, vendor_sent_date, vendor_tracking_note, closure_outcome)
       VALUES ($1, $2, $3, $4, $5, 'Đông Á', $5, 300000, '2026-01-02', 'VN123', 'vendor_ap_credit') RETURNING id`,
      [code, type, soId, by, r.supplier],
    );
  r.rmaOwnOrder = await ticket('RMA-1', 'warranty_repair', r.soFromSalesQuote, u.sales2);
  r.rmaOtherOrder = await ticket('RMA-2', 'warranty_repair', r.soSales2, u.sales);
  r.rmaRtv = await ticket('RMA-3', 'RTV', r.soSales, u.sales);
  r.rmaLooseOwn = await ticket('RMA-4', 'hot_swap', null, u.sales);
  r.rmaLooseNobody = await ticket('RMA-5', 'hot_swap', null, null);
  r.rmaLooseOther = await ticket('RMA-6', 'hot_swap', null, u.sales2);
  for (const t of [r.rmaOwnOrder, r.rmaOtherOrder, r.rmaRtv, r.rmaLooseOwn, r.rmaLooseNobody, r.rmaLooseOther]) {
    await p.sql(`INSERT INTO public.rma_ticket_items (rma_id, item_name) VALUES ($1, 'Dòng')`, [t]);
  }
  r.tombstone = await one(
    `INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at)
     VALUES ('quote', 'BG-0|1', '2026-01-01T00:00:00Z') RETURNING id`,
  );
  return { p, u, r };
}
