// What the synchronisation writes beyond customers: tombstones through their
// procedure, suppliers per role (the guarded DELETE among them), and the
// company settings, whole for an Admin and operational columns only for a
// Manager.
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

const column = (c, t) => `permission denied for column ${c} of table ${t}`;
const rls = (t) => `new row violates row-level security policy for table "${t}"`;

async function outcome(user, text, params) {
  try {
    const res = await s.p.as(user, (query) => query(text, params), { rollback: true });
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    assert.equal(e.code, '42501', `${text}: ${e.message}`);
    return e.message;
  }
}

// Writes a row's updated_at as given, past the server's stamp.
async function stamp(table, id, at) {
  await s.p.sql(`SELECT set_config('app.keep_client_timestamps', 'on', false)`);
  try {
    await s.p.sql(`UPDATE public.${table} SET updated_at = $2 WHERE id = $1`, [id, at]);
  } finally {
    await s.p.sql(`SELECT set_config('app.keep_client_timestamps', '', false)`);
  }
}

const tombstones = (list) => [`SELECT public.apply_sync_tombstones($1::jsonb) AS n`, [JSON.stringify(list)]];

test('tombstones reach the server only from an Admin or a Manager', async () => {
  const [text, params] = tombstones([{ entity_type: 'quote', entity_key: 'BG-X:1', deleted_at: '2026-01-01T00:00:00Z' }]);
  for (const who of ['sales', 'purchasing', 'accountant']) {
    const e = await s.p.fails(s.u[who], text, params);
    assert.equal(e.code, '42501', who);
    assert.equal(e.message, 'Chỉ Admin hoặc Quản lý mới có quyền đồng bộ lịch sử xóa bản ghi.', who);
  }
  for (const who of ['admin', 'manager']) {
    const rows = await s.p.as(s.u[who], (q) => q(text, params), { rollback: true });
    assert.deepEqual(rows.rows[0].n, { recorded: 1, kept: [] }, who);
  }
  const e = await s.p.fails(s.u.locked, text, params);
  assert.equal(e.code, '42501');
});

test('a tombstone removes its row unless the row changed after the deletion, and keeps the later time', async () => {
  const { p, u, r } = s;
  await stamp('customers', r.customer, '2026-01-10T00:00:00Z');
  const kept = (await p.sql(`INSERT INTO public.customers (name) VALUES ('Giữ lại') RETURNING id`))[0].id;
  await stamp('customers', kept, '2026-03-01T00:00:00Z');
  await stamp('catalog_items', r.item, '2026-01-10T00:00:00Z');
  await stamp('quotes', r.qNobody, '2026-01-10T00:00:00Z');
  const quote = (await p.sql(`SELECT quote_code, version FROM public.quotes WHERE id = $1`, [r.qNobody]))[0];
  await p.sql('DELETE FROM public.deleted_records');
  await p.sql(`INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at) VALUES ('quote', 'BG-9:1', '2026-05-01T00:00:00Z')`);

  const at = '2026-02-01T00:00:00Z';
  const [text, params] = tombstones([
    { entity_type: 'customer', entity_key: `cloud:${r.customer}`, deleted_at: at },
    { entity_type: 'Customer ', entity_key: `cloud:${kept}`, deleted_at: at },
    { entity_type: 'catalog', entity_key: 'may-01', deleted_at: at },
    { entity_type: 'quote', entity_key: `${quote.quote_code}:${quote.version}`, deleted_at: at },
    { entity_type: 'quote', entity_key: 'BG-9:1', deleted_at: '2026-04-01T00:00:00Z' },
    { entity_type: 'supplier', entity_key: `cloud:${r.supplier}`, deleted_at: at },
    { entity_type: ' ', entity_key: 'cloud:1', deleted_at: at },
    { entity_type: 'customer', entity_key: 'cloud:999', deleted_at: 'now' },
  ]);
  assert.deepEqual((await p.q(u.manager, text, params))[0].n, { recorded: 7, kept: [] });

  const ids = async (table) => (await p.sql(`SELECT id FROM public.${table} ORDER BY id`)).map((row) => Number(row.id));
  assert.deepEqual(await ids('customers'), [Number(kept)], 'the customer changed later stays');
  assert.ok(!(await ids('catalog_items')).includes(Number(r.item)));
  assert.ok(!(await ids('quotes')).includes(Number(r.qNobody)));
  assert.ok((await ids('suppliers')).includes(Number(r.supplier)), 'suppliers go through their own DELETE');
  const stored = await p.sql(`SELECT entity_type, entity_key, deleted_at FROM public.deleted_records ORDER BY 1, 2`);
  assert.deepEqual(
    stored.map((row) => `${row.entity_type}|${row.entity_key}|${row.deleted_at}`),
    [
      'catalog|may-01|2026-02-01T00:00:00Z',
      `customer|cloud:${kept}|2026-02-01T00:00:00Z`,
      `customer|cloud:${r.customer}|2026-02-01T00:00:00Z`,
      'customer|cloud:999|now',
      `quote|${quote.quote_code}:${quote.version}|2026-02-01T00:00:00Z`,
      'quote|BG-9:1|2026-05-01T00:00:00Z',
      `supplier|cloud:${r.supplier}|2026-02-01T00:00:00Z`,
    ].sort(),
  );
});

test('supplier writes per role', async () => {
  const { u, r } = s;
  const insert = [`INSERT INTO public.suppliers (name, bank_account_no) VALUES ('NCC mới', '0123')`, []];
  const patch = [`UPDATE public.suppliers SET note = 'đổi', bank_bin = '970436' WHERE id = $1`, [r.supplier]];
  const guardedDelete = [`DELETE FROM public.suppliers WHERE id = $1 AND updated_at <= now() + interval '1 day'`, [r.supplier]];
  const accountantOnly = 'Kế toán chỉ cập nhật thông tin tài chính nhà cung cấp qua update_supplier_finance_fields_rpc.';
  const cases = [
    ['admin', insert, 'ok'],
    ['manager', insert, 'ok'],
    ['purchasing', insert, 'ok'],
    ['accountant', insert, rls('suppliers')],
    ['sales', insert, rls('suppliers')],
    ['locked', insert, rls('suppliers')],
    ['admin', patch, 'ok'],
    ['manager', patch, 'ok'],
    ['purchasing', patch, 'ok'],
    ['accountant', patch, accountantOnly],
    ['sales', patch, 'zero'],
    ['admin', [`UPDATE public.suppliers SET id = 99999 WHERE id = $1`, [r.supplier]], column('id', 'suppliers')],
    ['admin', guardedDelete, 'ok'],
    ['manager', guardedDelete, 'ok'],
    ['purchasing', guardedDelete, 'zero'],
    ['accountant', guardedDelete, 'zero'],
    ['sales', guardedDelete, 'zero'],
  ];
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(u[who], text, params), expected, `${who}: ${text}`);
  }
});

test('company settings: the whole row for an Admin, the operational columns for a Manager', async () => {
  const { u } = s;
  const set = (col, value) => [`UPDATE public.company_settings SET ${col} = $1 WHERE id = 1`, [value]];
  const operational = [
    ['quote_prefix', 'Q-'],
    ['so_prefix', 'S-'],
    ['po_prefix', 'P-'],
    ['dn_prefix', 'D-'],
    ['rma_prefix', 'R-'],
    ['default_terms', 'Thanh toán 30 ngày'],
    ['default_custom_columns', '[{"key":"x","label":"X","visible_in_export":true}]'],
    ['export_accent_color', '#112233'],
    ['export_font_family', 'Arial'],
    ['quote_qr_include_amount', true],
    ['updated_at', '2030-01-01T00:00:00Z'],
  ];
  const owner = [
    ['name', 'Công ty mới'],
    ['tax_code', '0101'],
    ['address', 'Hà Nội'],
    ['phone', '024'],
    ['fax', '025'],
    ['email', 'a@b.vn'],
    ['bank_account', 'VCB'],
    ['bank_bin', '970436'],
    ['bank_account_no', '001'],
    ['bank_account_holder', 'CTY'],
    ['logo_path', 'logo.png'],
    ['min_margin_pct', 12],
    ['sales_max_discount_pct', 5],
    ['default_reservation_hours', 48],
    ['credit_control_mode', 'strict'],
    ['bank_fee_tolerance_vnd', 1000],
  ];
  const cases = [];
  for (const [col, v] of operational) {
    cases.push(['admin', set(col, v), 'ok'], ['manager', set(col, v), 'ok'], ['sales', set(col, v), 'zero']);
    cases.push(['purchasing', set(col, v), 'zero'], ['accountant', set(col, v), 'zero']);
  }
  for (const [col, v] of owner) {
    cases.push(['admin', set(col, v), 'ok'], ['manager', set(col, v), column(col, 'company_settings')]);
  }
  const upsert = [
    `INSERT INTO public.company_settings (id, name) VALUES (1, 'Zarem') ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name`,
    [],
  ];
  cases.push(['admin', upsert, 'ok'], ['manager', upsert, rls('company_settings')]);
  for (const [who, [text, params], expected] of cases) {
    assert.equal(await outcome(u[who], text, params), expected, `${who}: ${text} ${params}`);
  }
});
