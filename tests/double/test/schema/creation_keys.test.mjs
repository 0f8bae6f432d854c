// A document's creation key: given at its creation by whoever may create the
// row, unique, and never changed afterwards, so that one document's write
// can never land on another document's row of the same code. And the
// reason of a release or a cancel of an order's reservation goes on the
// order's note, as the program writes it there.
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

const refusal = (promise) =>
  promise.then(
    () => 'accepted',
    (e) => e.code,
  );

test('each role that creates orders and quotations gives them a key the rows keep', async () => {
  const cases = [
    ['sales', 'sales_orders', 'so_code'],
    ['manager', 'sales_orders', 'so_code'],
    ['purchasing', 'sales_orders', 'so_code'],
    ['sales', 'quotes', 'quote_code'],
    ['admin', 'quotes', 'quote_code'],
    ['purchasing', 'purchase_orders', 'po_code'],
    ['manager', 'purchase_orders', 'po_code'],
  ];
  let n = 0;
  for (const [who, table, column] of cases) {
    const key = `khoa-${who}-${table}-${++n}`;
    const [row] = await s.p.q(
      s.u[who],
      `INSERT INTO public.${table} (${column}, creation_key) VALUES ($1, $2) RETURNING id, creation_key`,
      [`KEY-${n}`, key],
    );
    assert.equal(row.creation_key, key, `${who} ${table}`);
    // One key, one document.
    assert.equal(
      await refusal(s.p.q(s.u[who], `INSERT INTO public.${table} (${column}, creation_key) VALUES ($1, $2)`, [
        `KEY-${n}-B`,
        key,
      ])),
      '23505',
      `${who} ${table}: a second row under the key`,
    );
    // Read back by the role like the rest of its row.
    const [read] = await s.p.q(s.u[who], `SELECT creation_key FROM public.${table} WHERE id = $1`, [row.id]);
    assert.equal(read?.creation_key, key, `${who} ${table}: read back`);
  }
});

test('a key never changes once given, nor is given to a row made without one', async () => {
  const [{ id: keyed }] = await s.p.sql(
    `INSERT INTO public.sales_orders (so_code, creation_key) VALUES ('SO-KG-1', 'khoa-so-kg-1') RETURNING id`,
  );
  const [{ id: bare }] = await s.p.sql(`INSERT INTO public.sales_orders (so_code) VALUES ('SO-KG-2') RETURNING id`);
  const cases = [
    ['another key', keyed, `'khoa-khac-0001'`, '23505'],
    ['no key', keyed, 'NULL', '23505'],
    ['a key for a row made without one', bare, `'khoa-moi-00001'`, '23505'],
    ['the same key', keyed, `'khoa-so-kg-1'`, 'accepted'],
  ];
  for (const [name, id, value, expected] of cases) {
    assert.equal(
      await refusal(s.p.q(s.u.admin, `UPDATE public.sales_orders SET creation_key = ${value}, note = 'x' WHERE id = $1`, [id])),
      expected,
      name,
    );
  }
  // A write that leaves the key out keeps it.
  await s.p.q(s.u.admin, `UPDATE public.sales_orders SET note = 'giữ khóa' WHERE id = $1`, [keyed]);
  const [row] = await s.p.sql('SELECT creation_key FROM public.sales_orders WHERE id = $1', [keyed]);
  assert.equal(row.creation_key, 'khoa-so-kg-1');
});

test("an upsert of one quotation never lands on another's row of its code and version", async () => {
  await s.p.q(s.u.sales, `INSERT INTO public.quotes (quote_code, version, notes, creation_key) VALUES ('BG-KG-1', 1, 'A', 'khoa-bg-a-001')`);
  const upsert = (key) =>
    s.p.q(
      s.u.sales,
      `INSERT INTO public.quotes (quote_code, version, notes, creation_key) VALUES ('BG-KG-1', 1, 'B', $1)
       ON CONFLICT (quote_code, version) DO UPDATE SET notes = excluded.notes, creation_key = excluded.creation_key`,
      [key],
    );
  assert.equal(await refusal(upsert('khoa-bg-b-001')), '23505', "another installation's quotation");
  let [row] = await s.p.sql(`SELECT notes FROM public.quotes WHERE quote_code = 'BG-KG-1'`);
  assert.equal(row.notes, 'A');
  assert.equal(await refusal(upsert('khoa-bg-a-001')), 'accepted', 'its own retry');
  [row] = await s.p.sql(`SELECT notes FROM public.quotes WHERE quote_code = 'BG-KG-1'`);
  assert.equal(row.notes, 'B');
});

test("a release or a cancel writes its reason on the order's note as the program does", async () => {
  const cases = [
    ['release under a note', 'Giao sáng', false, ' Quá hạn 72h ', 'Giao sáng\n[Giải phóng giữ chỗ] Quá hạn 72h', 'confirmed'],
    ['release of an order without a note', '  ', false, 'Khách hoãn', '[Giải phóng giữ chỗ] Khách hoãn', 'confirmed'],
    ['release without a reason', 'Giao sáng', false, '', 'Giao sáng', 'confirmed'],
    ['cancel', 'Giao sáng', true, 'Khách đổi ý', 'Giao sáng\n[Hủy đơn] Khách đổi ý', 'cancelled'],
  ];
  let n = 0;
  for (const [name, note, cancel, reason, expected, status] of cases) {
    const [{ id }] = await s.p.sql(
      `INSERT INTO public.sales_orders (so_code, note, status) VALUES ($1, $2, 'confirmed') RETURNING id`,
      [`SO-LD-${++n}`, note],
    );
    await s.p.sql(
      `INSERT INTO public.sales_order_items (so_id, item_name, ordered_qty, reserved_qty) VALUES ($1, 'Van', 2, 2)`,
      [id],
    );
    const event = `ev-ld-${n}`;
    for (let i = 0; i < 2; ++i)
      await s.p.q(s.u.manager, 'SELECT public.release_sales_order_reservation($1, $2, $3, $4)', [id, cancel, reason, event]);
    const [row] = await s.p.sql('SELECT note, status FROM public.sales_orders WHERE id = $1', [id]);
    assert.equal(row.note, expected, `${name}: written once, a retry of the event adds nothing`);
    assert.equal(row.status, status, name);
  }
});
