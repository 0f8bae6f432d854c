// A void always succeeds: what a client wrote into an order's note never
// takes the room the void's own line needs, on a sales order or a purchase
// order, and the bound on what clients write still holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

const LIMIT = 1048576;
let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const voucher = async (direction, refType, refId, amount) =>
  (
    await one(
      `INSERT INTO public.payment_records (direction, ref_type, ref_id, amount) VALUES ($1, $2, $3, $4) RETURNING id`,
      [direction, refType, refId, amount],
    )
  ).id;
const voidAs = (who, id, reason) => s.p.q(s.u[who], 'SELECT public.void_payment_record_rpc($1, $2) AS r', [id, reason]);

test('a void finds room in a note its client filled to the bound', async () => {
  const cases = [
    { name: 'a Sales order 10 characters short of the bound', table: 'sales_orders', writer: 'accountant', own: LIMIT - 10, direction: 'ar', ref: 'so' },
    { name: 'a Sales order at the bound', table: 'sales_orders', writer: 'accountant', own: LIMIT, direction: 'ar', ref: 'so' },
    { name: 'a refund on a Sales order at the bound', table: 'sales_orders', writer: 'accountant', own: LIMIT, direction: 'ar_refund', ref: 'so' },
    { name: 'a purchase order at the bound', table: 'purchase_orders', writer: 'accountant', own: LIMIT, direction: 'ap', ref: 'po' },
  ];
  let n = 0;
  for (const c of cases) {
    const code = `VR-${++n}`;
    const id =
      c.table === 'sales_orders'
        ? (await s.p.q(s.u.sales, `INSERT INTO public.sales_orders (so_code, created_by, note) VALUES ($1, $2, $3) RETURNING id`,
            [code, s.u.sales, 'x'.repeat(c.own)]))[0].id
        : (await s.p.q(s.u.purchasing, `INSERT INTO public.purchase_orders (po_code, note) VALUES ($1, $2) RETURNING id`,
            [code, 'x'.repeat(c.own)]))[0].id;
    // Two vouchers voided one after the other, each a long reason.
    for (const k of [1, 2]) {
      const pay = await voucher(c.direction, c.ref, id, 5000000 * k);
      await voidAs('accountant', pay, `Nhập trùng ${'lý do '.repeat(2000)}`);
      const { status } = await one('SELECT status FROM public.payment_records WHERE id = $1', [pay]);
      assert.equal(status, 'voided', `${c.name}: void ${k}`);
    }
    const { note } = await one(`SELECT note FROM public.${c.table} WHERE id = $1`, [id]);
    const lines = note.split('\n');
    assert.equal(lines.length, 3, c.name);
    assert.equal(lines[0].length, c.own, c.name);
    assert.ok(lines[1].startsWith('[Hủy chứng từ ') && lines[2].startsWith('[Hủy chứng từ '), c.name);
    // A client may still rewrite its own text, void lines kept, within
    // the bound, and not beyond it.
    const mine = `${'y'.repeat(LIMIT)}\n${lines[1]}\n${lines[2]}`;
    await s.p.q(s.u[c.writer], `UPDATE public.${c.table} SET note = $2 WHERE id = $1`, [id, mine]);
    assert.equal((await one(`SELECT note FROM public.${c.table} WHERE id = $1`, [id])).note, mine, c.name);
    const over = await s.p.fails(s.u[c.writer], `UPDATE public.${c.table} SET note = $2 WHERE id = $1`, [
      id,
      `${'y'.repeat(LIMIT + 1)}\n${lines[1]}\n${lines[2]}`,
    ]);
    assert.equal(over.code, '23514', c.name);
    assert.equal(over.constraint, 'note_size', c.name);
    assert.equal(over.message, 'Ghi chú dài 1.048.577 ký tự, quá mức tối đa 1.048.576 ký tự.', c.name);
  }
});

test('what a client writes is bounded whatever it dresses it as', async () => {
  const over = 'x'.repeat(LIMIT + 1);
  const cases = [
    { name: 'one long line', note: over },
    { name: 'many lines', note: Array.from({ length: 1025 }, () => 'x'.repeat(1023)).join('\n') },
  ];
  for (const c of cases) {
    const e = await s.p.fails(s.u.sales, `INSERT INTO public.sales_orders (so_code, created_by, note) VALUES ('VR-X', $1, $2)`, [
      s.u.sales,
      c.note,
    ]);
    assert.equal(e.code, '23514', c.name);
  }
  // A line dressed as a void line the stored note does not hold is left out
  // (341): it can carry no text past the bound.
  const [{ id }] = await s.p.q(s.u.sales, `INSERT INTO public.sales_orders (so_code, created_by, note) VALUES ('VR-Y', $1, $2) RETURNING id`,
    [s.u.sales, `[Hủy chứng từ Thu #1 - 1 đ] ${over}`]);
  assert.equal((await one('SELECT note FROM public.sales_orders WHERE id = $1', [id])).note, '');
});
