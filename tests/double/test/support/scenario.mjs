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
  return { p, u, r };
}
