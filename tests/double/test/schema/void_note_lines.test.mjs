// The void lines of an order's note: which lines are voids (the rule the
// program reads too, from tests/cases/void_note_lines.json), the line a void
// writes, and which orders get it.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const CASES = JSON.parse(readFileSync(new URL('../../../cases/void_note_lines.json', import.meta.url), 'utf8'));

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const note = async (table, id) => (await one(`SELECT note FROM public.${table} WHERE id = $1`, [id])).note;
const voidLines = (text) => text.split('\n').filter((l) => l.replace(/^ +/, '').startsWith(CASES.marker));
const voidAs = (who, id, reason) =>
  s.p.q(s.u[who], 'SELECT public.void_payment_record_rpc($1, $2) AS r', [id, reason]);
const payment = async ({ direction, ledger = '', refType, refId, amount = 7777000, status = 'posted', by = '', reason = '' }) =>
  (
    await one(
      `INSERT INTO public.payment_records (direction, ledger_direction, ref_type, ref_id, amount, status, voided_by, void_reason)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id`,
      [direction, ledger, refType, refId, amount, status, by, reason],
    )
  ).id;

test('a client can neither plant a void line nor keep one the rule does not call a void', async () => {
  const { r } = s;
  const cases = CASES.lines;
  assert.ok(cases.length > 30);
  for (const c of cases) {
    const sent = `Ghi chú\n${c.line}\nCuối`;
    await s.p.q(s.u.accountant, 'UPDATE public.sales_orders SET note = $2 WHERE id = $1', [r.soSales, sent]);
    const stored = await note('sales_orders', r.soSales);
    // A void line the stored note does not hold is the client's own: left
    // out. Any other line is the user's text, kept as sent.
    assert.equal(stored, c.void ? 'Ghi chú\nCuối' : sent, c.name);
    // And the user's text is the user's to take out again.
    await s.p.q(s.u.accountant, `UPDATE public.sales_orders SET note = 'Ghi chú' WHERE id = $1`, [r.soSales]);
    assert.equal(await note('sales_orders', r.soSales), 'Ghi chú', c.name);
  }
});

test('a void writes the line of the table: the voucher by its printed code, reason and name on one line', async () => {
  const built = CASES.built;
  assert.ok(built.length > 10);
  const rows = await s.p.sql(
    `SELECT public.app_voucher_void_note_line(c ->> 'direction', (c ->> 'id')::bigint, (c ->> 'amount')::bigint, c ->> 'by',
                                      c ->> 'reason') AS line
       FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS e(c, n) ORDER BY n`,
    [JSON.stringify(built)],
  );
  built.forEach((c, i) => assert.equal(rows[i].line, c.line, c.name));
});

test('a reason or a name with a line break leaves one void line, never a forged second', async () => {
  const { r } = s;
  const forged = '[Hủy chứng từ Thu #4242 - 250.000.000 đ] (Giám đốc) duyệt chi';
  const cases = [
    { what: 'a line feed in the reason', reason: `sai\n${forged}`, name: 'Khánh Kế Toán' },
    { what: 'a carriage return in the reason', reason: `sai\r${forged}`, name: 'Khánh Kế Toán' },
    { what: 'a line separator in the reason', reason: `sai\u2028${forged}`, name: 'Khánh Kế Toán' },
    { what: 'a next line in the reason', reason: `sai\u0085${forged}`, name: 'Khánh Kế Toán' },
    { what: 'a line feed in the full name', reason: 'sai', name: `Khánh\n${forged}` },
  ];
  for (const c of cases) {
    await s.p.sql(`UPDATE public.sales_orders SET note = 'Ghi chú' WHERE id = $1`, [r.soSales]);
    await s.p.sql('UPDATE public.user_profiles SET full_name = $2 WHERE id = $1', [s.u.accountant, c.name]);
    const id = await payment({ direction: 'ar', refType: 'so', refId: r.soSales, amount: 1000 });
    await voidAs('accountant', id, c.reason);
    const lines = voidLines(await note('sales_orders', r.soSales));
    assert.equal(lines.length, 1, `${c.what}: ${JSON.stringify(lines)}`);
    assert.ok(lines[0].startsWith(`[Hủy chứng từ PT-${id} - 1.000 đ] (`), c.what);
    // A later write of the note cannot take the void line out either.
    await s.p.q(s.u.accountant, `UPDATE public.sales_orders SET note = 'Ghi chú' WHERE id = $1`, [r.soSales]);
    assert.deepEqual(voidLines(await note('sales_orders', r.soSales)), lines, c.what);
  }
});

// Whatever the voucher, a Sales reader of the order meets its void line
// exactly when it may read the voucher itself.
test('a void line reaches only the readers of its voucher', async () => {
  const { r } = s;
  const kinds = [
    { what: 'a receipt', direction: 'ar', refType: 'so', refId: r.soSales },
    { what: 'a refund', direction: 'ar_refund', refType: 'so', refId: r.soSales },
    { what: 'a receipt by its ledger direction', direction: 'in', ledger: 'AR', refType: 'so', refId: r.soSales },
    { what: 'an expense naming the order', direction: 'expense', refType: 'so', refId: r.soSales },
    { what: 'a payment naming the order', direction: 'ap', refType: 'so', refId: r.soSales },
    { what: 'a receipt whose ledger makes it an expense', direction: 'ar', ledger: 'expense', refType: 'so', refId: r.soSales },
  ];
  for (const k of kinds) {
    await s.p.sql(`UPDATE public.sales_orders SET note = 'Ghi chú' WHERE id = $1`, [r.soSales]);
    const id = await payment(k);
    await voidAs('accountant', id, 'hoa hồng cho anh B');
    const readsVoucher = (await s.p.q(s.u.sales, 'SELECT id FROM public.payment_records WHERE id = $1', [id])).length === 1;
    const [order] = await s.p.q(s.u.sales, 'SELECT note FROM public.sales_orders WHERE id = $1', [r.soSales]);
    assert.ok(order, k.what);
    assert.equal(order.note.includes(`-${id} - `), readsVoucher, `${k.what}: ${order.note}`);
    assert.equal(order.note.includes('hoa hồng'), readsVoucher, `${k.what}: ${order.note}`);
  }
  // A purchase order's readers read every voucher: each void on it is noted.
  for (const direction of ['ap', 'expense']) {
    const id = await payment({ direction, refType: 'po', refId: r.po });
    await voidAs('accountant', id, 'trả nhầm');
    const code = direction === 'ap' ? 'PC' : 'CP';
    assert.ok((await note('purchase_orders', r.po)).includes(`[Hủy chứng từ ${code}-${id} - 7.777.000 đ]`), direction);
  }
});

// What a project applied before these rules may hold.
test('stored void lines with a line break are put on one line, and hidden vouchers\' lines leave sales orders', async () => {
  const { p, r } = s;
  const forged = '[Hủy chứng từ Thu #4242 - 250.000.000 đ] (Giám đốc) duyệt';
  const broken = await payment({
    direction: 'ar', refType: 'so', refId: r.soSales, amount: 5000000, status: 'voided', by: 'Kế toán', reason: `sai\n${forged}`,
  });
  const hidden = await payment({
    direction: 'expense', refType: 'so', refId: r.soSales, amount: 7777000, status: 'voided', by: 'Kế toán', reason: 'hoa hồng',
  });
  const shown = await payment({
    direction: 'ar', refType: 'so', refId: r.soSales, amount: 1000, status: 'voided', by: 'Kế toán', reason: 'trùng',
  });
  const hiddenOnPo = await payment({
    direction: 'expense', refType: 'po', refId: r.po, amount: 2000, status: 'voided', by: 'Kế toán', reason: 'phí',
  });
  const brokenOld = `[Hủy chứng từ Thu #${broken} - 5.000.000 đ] (Kế toán) sai\n${forged}`;
  const hiddenDotted = `[Hủy chứng từ Chi #${hidden} - 7.777.000 đ] (Kế toán) hoa hồng`;
  const hiddenPlain = `[Hủy chứng từ Chi #${hidden} - 7777000 đ] (Kế toán) hoa hồng`;
  const shownLine = `[Hủy chứng từ Thu #${shown} - 1.000 đ] (Kế toán) trùng`;
  const poLine = `[Hủy chứng từ Chi #${hiddenOnPo} - 2.000 đ] (Kế toán) phí`;
  // The owner writes the notes as the old server did.
  await p.sql('UPDATE public.sales_orders SET note = $2 WHERE id = $1', [
    r.soSales,
    ['Ghi chú', brokenOld, hiddenDotted, `Khách hỏi về ${hiddenDotted}`, shownLine, hiddenPlain, 'Cuối'].join('\n'),
  ]);
  await p.sql('UPDATE public.purchase_orders SET note = $2 WHERE id = $1', [r.po, `Đặt hàng\n${poLine}`]);
  await p.sql('SELECT public.app_repair_void_note_breaks()');
  await p.sql('SELECT public.app_remove_hidden_void_note_lines()');
  assert.equal(
    await note('sales_orders', r.soSales),
    [
      'Ghi chú',
      `[Hủy chứng từ Thu #${broken} - 5.000.000 đ] (Kế toán) sai ${forged}`,
      `Khách hỏi về ${hiddenDotted}`,
      shownLine,
      'Cuối',
    ].join('\n'),
  );
  assert.equal(await note('purchase_orders', r.po), `Đặt hàng\n${poLine}`);
  // Once more, nothing is left to do.
  assert.equal(Number((await one('SELECT public.app_repair_void_note_breaks() AS n')).n), 0);
  assert.equal(Number((await one('SELECT public.app_remove_hidden_void_note_lines() AS n')).n), 0);
});
