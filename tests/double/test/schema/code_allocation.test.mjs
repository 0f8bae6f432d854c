// Document codes across installations: which codes of a base are taken on
// the whole cloud, answered to every active account and revealing nothing
// but the codes; and a creation that meets another user's row under its
// code is refused instead of overwriting it.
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

const LOCKED = 'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.';
const ACTIVE = ['admin', 'manager', 'sales', 'sales2', 'purchasing', 'accountant'];

// The caller's answer, or the refusal's code and text.
async function taken(who, kind, base) {
  try {
    const [row] = await s.p.q(s.u[who], 'SELECT public.taken_document_codes($1, $2) AS codes', [kind, base]);
    return row.codes;
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

test('every active account learns every taken code of a base, whatever rows it reads', async () => {
  await s.p.sql(`INSERT INTO public.quotes (quote_code, version, created_by) VALUES ('BG-2', 2, $1)`, [s.u.sales2]);
  const kinds = [
    ['quote', 'BG-', ['BG-1', 'BG-2', 'BG-3']],
    ['sales_order', 'SO-', ['SO-1', 'SO-2', 'SO-3', 'SO-4', 'SO-5']],
    ['purchase_order', 'PO-', ['PO-1']],
    ['delivery_note', 'DN-', ['DN-1', 'DN-3']],
    ['rma_ticket', 'RMA-', ['RMA-1', 'RMA-2', 'RMA-3', 'RMA-4', 'RMA-5', 'RMA-6']],
    ['goods_receipt', 'GRN-', ['GRN-1']],
  ];
  for (const who of ACTIVE) {
    for (const [kind, base, codes] of kinds) {
      assert.deepEqual(await taken(who, kind, base), codes, `${who}: ${kind}`);
    }
  }
  // The Sales user reads only its own quotation, yet is told of the others'.
  const seen = await s.p.q(s.u.sales, 'SELECT quote_code FROM public.quotes ORDER BY 1');
  assert.deepEqual(
    seen.map((r) => r.quote_code),
    ['BG-1', 'BG-3'],
  );
});

test('the answer holds codes of the base only, and bad questions are refused', async () => {
  await s.p.sql(`INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-10', $1), ('XBG-1', $1), ('B_-1', $1)`, [
    s.u.admin,
  ]);
  const cases = [
    ['sales', 'quote', 'BG-1', ['BG-1', 'BG-10']],
    ['sales', 'quote', ' BG-1 ', ['BG-1', 'BG-10']],
    // A pattern character is a character, not a wildcard.
    ['sales', 'quote', 'B_', ['B_-1']],
    ['sales', 'quote', '%-', []],
    ['sales', 'quote', 'KHONG-CO-', []],
    ['sales', 'quote', 'B', '22023: Tiền tố mã chứng từ phải dài từ 2 đến 64 ký tự.'],
    ['sales', 'quote', '  ', '22023: Tiền tố mã chứng từ phải dài từ 2 đến 64 ký tự.'],
    ['sales', 'quote', 'B'.repeat(65), '22023: Tiền tố mã chứng từ phải dài từ 2 đến 64 ký tự.'],
    ['sales', 'quote', null, '22023: Tiền tố mã chứng từ phải dài từ 2 đến 64 ký tự.'],
    ['sales', 'customers', 'BG-', '22023: Loại chứng từ không hợp lệ: customers'],
    ['sales', 'user_profiles; --', 'BG-', '22023: Loại chứng từ không hợp lệ: user_profiles; --'],
    ['locked', 'quote', 'BG-', `42501: ${LOCKED}`],
    ['noProfile', 'quote', 'BG-', `42501: ${LOCKED}`],
  ];
  for (const [who, kind, base, expected] of cases) {
    assert.deepEqual(await taken(who, kind, base), expected, `${who}: ${kind} ${JSON.stringify(base)}`);
  }
  // The anonymous key may not ask at all.
  const c = s.p.su;
  await c.query('BEGIN');
  try {
    await c.query('SET LOCAL ROLE anon');
    await assert.rejects(c.query(`SELECT public.taken_document_codes('quote', 'BG-')`), { code: '42501' });
  } finally {
    await c.query('ROLLBACK');
  }
});

// One write as the caller, rolled back: 'ok' when it changed a row, else
// the refusal's code.
async function outcome(who, text, params) {
  try {
    const res = await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    return e.code;
  }
}

test('an upsert meets an existing code only to complete its own creation', async () => {
  const { u, r } = s;
  const customer2 = (await s.p.sql(`INSERT INTO public.customers (name) VALUES ('Xưởng Tú') RETURNING id`))[0].id;
  const supplier2 = (await s.p.sql(`INSERT INTO public.suppliers (name) VALUES ('NCC Sao Việt') RETURNING id`))[0].id;
  // One row per table made by the Manager, for a customer or supplier, an
  // order, as the push creates it.
  const tables = {
    sales_orders: {
      value: 'SO-M',
      code: 'so_code',
      made: `INSERT INTO public.sales_orders (so_code, customer_id, created_by) VALUES ('SO-M', $1, $2)`,
      params: [r.customer, u.manager],
      parent: 'customer_id',
      same: r.customer,
      other: customer2,
    },
    purchase_orders: {
      value: 'PO-M',
      code: 'po_code',
      made: `INSERT INTO public.purchase_orders (po_code, supplier_id, created_by) VALUES ('PO-M', $1, $2)`,
      params: [r.supplier, u.manager],
      parent: 'supplier_id',
      same: r.supplier,
      other: supplier2,
    },
    delivery_notes: {
      value: 'DN-M',
      code: 'dn_code',
      made: `INSERT INTO public.delivery_notes (dn_code, so_id, created_by) VALUES ('DN-M', $1, $2)`,
      params: [r.soSales, u.manager],
      parent: 'so_id',
      same: r.soSales,
      other: r.soSales2,
    },
    rma_tickets: {
      value: 'RMA-M',
      code: 'rma_code',
      made: `INSERT INTO public.rma_tickets (rma_code, customer_id, created_by) VALUES ('RMA-M', $1, $2)`,
      params: [r.customer, u.manager],
      parent: 'customer_id',
      same: r.customer,
      other: customer2,
    },
  };
  for (const [table, t] of Object.entries(tables)) {
    await s.p.sql(t.made, t.params);
    const code = t.value;
    const upsert = (parent) => [
      `INSERT INTO public.${table} (${t.code}, ${t.parent}, note) VALUES ($1, $2, 'ghi đè')
       ON CONFLICT (${t.code}) DO UPDATE SET ${t.parent} = EXCLUDED.${t.parent}, note = EXCLUDED.note`,
      [code, parent],
    ];
    const patch = [`UPDATE public.${table} SET note = 'sửa' WHERE ${t.code} = $1`, [code]];
    const cases = [
      // Another creator's row: refused as a taken code.
      ['admin', upsert(t.same), '23505'],
      // Purchasing writes whole purchase orders, notes and tickets.
      ...(table === 'sales_orders' ? [] : [['purchasing', upsert(t.same), '23505']]),
      // The Manager's own interrupted creation completes, for the same parent only.
      ['manager', upsert(t.same), 'ok'],
      ['manager', upsert(t.other), '23505'],
      // A plain insert of the code, and an edit by id, keep their rules.
      [
        'admin',
        [`INSERT INTO public.${table} (${t.code}, ${t.parent}) VALUES ($1, $2)`, [code, t.same]],
        '23505',
      ],
      ['admin', patch, 'ok'],
    ];
    for (const [who, [text, params], expected] of cases) {
      assert.equal(await outcome(who, text, params), expected, `${table}: ${who}: ${text} ${JSON.stringify(params)}`);
    }
    const [kept] = await s.p.sql(`SELECT note, created_by FROM public.${table} WHERE ${t.code} = $1`, [code]);
    assert.deepEqual(kept, { note: '', created_by: u.manager }, table);
  }
  // A fresh code inserts as before.
  assert.equal(
    await outcome(
      'admin',
      `INSERT INTO public.sales_orders (so_code, customer_id) VALUES ('SO-MOI', $1)
       ON CONFLICT (so_code) DO UPDATE SET note = EXCLUDED.note`,
      [r.customer],
    ),
    'ok',
  );
});
