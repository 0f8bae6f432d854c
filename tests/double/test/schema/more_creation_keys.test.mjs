// The creation key of a delivery note, an RMA ticket and a goods receipt:
// given at its creation by whoever may create the row, unique, never changed
// afterwards; and the dispatch request answers a retry only for the note
// that carries its key.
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

// The table, its code column, and the parent the row needs.
const tables = () => [
  ['delivery_notes', 'dn_code', 'so_id', s.r.soSales],
  ['rma_tickets', 'rma_code', 'so_id', s.r.soSales],
  ['goods_receipts', 'grn_code', 'po_id', s.r.po],
];

test('each role that creates notes, tickets and receipts gives them a key the rows keep', async () => {
  let n = 0;
  for (const [table, column, parent, parentId] of tables()) {
    for (const who of ['admin', 'manager', 'purchasing']) {
      const key = `khoa-${who}-${table}-${++n}`;
      const [row] = await s.p.q(
        s.u[who],
        `INSERT INTO public.${table} (${column}, ${parent}, creation_key) VALUES ($1, $2, $3) RETURNING id, creation_key`,
        [`KEY2-${n}`, parentId, key],
      );
      assert.equal(row.creation_key, key, `${who} ${table}`);
      assert.equal(
        await refusal(
          s.p.q(s.u[who], `INSERT INTO public.${table} (${column}, ${parent}, creation_key) VALUES ($1, $2, $3)`, [
            `KEY2-${n}-B`,
            parentId,
            key,
          ]),
        ),
        '23505',
        `${who} ${table}: a second row under the key`,
      );
    }
  }
});

test('a key never changes once given, nor is given to a row made without one', async () => {
  let n = 0;
  for (const [table, column, parent, parentId] of tables()) {
    const [{ id: keyed }] = await s.p.sql(
      `INSERT INTO public.${table} (${column}, ${parent}, creation_key) VALUES ($1, $2, $3) RETURNING id`,
      [`KG2-${++n}`, parentId, `khoa-giu-${table}`],
    );
    const [{ id: bare }] = await s.p.sql(
      `INSERT INTO public.${table} (${column}, ${parent}) VALUES ($1, $2) RETURNING id`,
      [`KG2-${++n}`, parentId],
    );
    const cases = [
      ['another key', keyed, `'khoa-khac-0001'`],
      ['no key', keyed, 'NULL'],
      ['a key for a row made without one', bare, `'khoa-moi-00001'`],
    ];
    for (const [name, id, value] of cases) {
      // The server's own write too: the key is the document's, not a field.
      assert.equal(
        await refusal(s.p.sql(`UPDATE public.${table} SET creation_key = ${value} WHERE id = $1`, [id])),
        '23505',
        `${table}: ${name}`,
      );
    }
    assert.equal(
      await refusal(s.p.sql(`UPDATE public.${table} SET creation_key = $2 WHERE id = $1`, [keyed, `khoa-giu-${table}`])),
      'accepted',
      `${table}: the same key`,
    );
  }
});

test("an upsert of one receipt onto another's row is a taken code, its own retry the refusal it always met", async () => {
  await s.p.q(
    s.u.purchasing,
    `INSERT INTO public.goods_receipts (grn_code, po_id, note, creation_key) VALUES ('GRN-KG-1', $1, 'A', 'khoa-nhap-a-01')`,
    [s.r.po],
  );
  const upsert = (key) =>
    s.p.q(
      s.u.purchasing,
      `INSERT INTO public.goods_receipts (grn_code, po_id, note, creation_key) VALUES ('GRN-KG-1', $1, 'B', $2)
       ON CONFLICT (grn_code) DO UPDATE SET note = excluded.note, creation_key = excluded.creation_key`,
      [s.r.po, key],
    );
  assert.equal(await refusal(upsert('khoa-nhap-b-01')), '23505', "another installation's receipt");
  assert.equal(await refusal(upsert('khoa-nhap-a-01')), '42501', 'its own retry');
  const [row] = await s.p.sql(`SELECT note, creation_key FROM public.goods_receipts WHERE grn_code = 'GRN-KG-1'`);
  assert.deepEqual(row, { note: 'A', creation_key: 'khoa-nhap-a-01' });
});

test('the dispatch request answers a retry only for the note that carries its key', async () => {
  const lines = JSON.stringify([{ so_item_id: null, sku: 'MAY-01', item_name: 'Máy', delivered_qty: 1 }]);
  const ask = (who, code, key) =>
    s.p
      .q(s.u[who], `SELECT public.request_pending_dispatch_dn_rpc($1, $2, '', '', '', $3::jsonb, $4) AS r`, [
        code,
        s.r.soSales,
        lines,
        key,
      ])
      .then((rows) => rows[0].r.dn_id);
  // An earlier build's request: no key.
  const askBare = (who, code) =>
    s.p
      .q(s.u[who], `SELECT public.request_pending_dispatch_dn_rpc($1, $2, '', '', '', $3::jsonb) AS r`, [
        code,
        s.r.soSales,
        lines,
      ])
      .then((rows) => rows[0].r.dn_id);

  const keyed = await ask('sales', 'PX-KG-1', 'khoa-px-may-a-01');
  const [row] = await s.p.sql('SELECT creation_key FROM public.delivery_notes WHERE id = $1', [keyed]);
  assert.equal(row.creation_key, 'khoa-px-may-a-01', 'the note keeps the key it was made with');
  const bare = await askBare('sales', 'PX-KG-2');

  const cases = [
    ['its own retry', () => ask('sales', 'PX-KG-1', 'khoa-px-may-a-01'), keyed],
    ['the same user on another installation', () => ask('sales', 'PX-KG-1', 'khoa-px-may-b-01'), '23505'],
    ['an earlier build meeting a keyed note', () => askBare('sales', 'PX-KG-1'), '23505'],
    ['an earlier build retrying its own note', () => askBare('sales', 'PX-KG-2'), bare],
    ['a keyed request meeting a note made without a key', () => ask('sales', 'PX-KG-2', 'khoa-px-may-a-02'), '23505'],
    ['a key of the wrong shape', () => ask('sales', 'PX-KG-3', 'ngan'), 'P0001'],
  ];
  for (const [name, call, expected] of cases) {
    const got = await call().then(
      (id) => id,
      (e) => e.code,
    );
    assert.equal(got, expected, name);
  }
  const [{ n }] = await s.p.sql(`SELECT count(*)::int AS n FROM public.delivery_notes WHERE dn_code LIKE 'PX-KG-%'`);
  assert.equal(n, 2, 'nothing doubled');
});
