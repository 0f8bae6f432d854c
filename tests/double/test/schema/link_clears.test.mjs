// Links the server clears when the row they name is deleted are no edit of
// the rows holding them: their edit time, and their documents', stay.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { Project } from '../support/pg_fixture.mjs';

let p;
beforeEach(async () => {
  p = await Project.create();
});
afterEach(async () => {
  await p.drop();
});

const pause = () => new Promise((done) => setTimeout(done, 5));
const id = async (text, params) => (await p.sql(text, params))[0].id;

// One of everything that can hold a link to a customer, supplier, catalog
// item or line, all linked.
async function linkedRows() {
  const r = {};
  r.customer = await id(`INSERT INTO public.customers (name) VALUES ('Công ty Hòa Bình') RETURNING id`);
  r.supplier = await id(`INSERT INTO public.suppliers (name) VALUES ('NCC Minh Phát') RETURNING id`);
  r.item = await id(
    `INSERT INTO public.catalog_items (sku, name, preferred_supplier_id) VALUES ('ONG-1', 'Ống', $1) RETURNING id`,
    [r.supplier],
  );
  r.quote = await id(`INSERT INTO public.quotes (quote_code, customer_id) VALUES ('BG-1', $1) RETURNING id`, [r.customer]);
  r.quoteLine = await id(
    `INSERT INTO public.quote_items (quote_id, catalog_item_id, item_name) VALUES ($1, $2, 'Ống') RETURNING id`,
    [r.quote, r.item],
  );
  r.order = await id(
    `INSERT INTO public.sales_orders (so_code, quote_id, customer_id) VALUES ('DH-1', $1, $2) RETURNING id`,
    [r.quote, r.customer],
  );
  r.orderLine = await id(
    `INSERT INTO public.sales_order_items (so_id, quote_item_id, catalog_item_id, item_name)
     VALUES ($1, $2, $3, 'Ống') RETURNING id`,
    [r.order, r.quoteLine, r.item],
  );
  r.po = await id(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ('PO-1', $1) RETURNING id`, [
    r.supplier,
  ]);
  r.poLine = await id(
    `INSERT INTO public.purchase_order_items (po_id, catalog_item_id, sales_order_item_id, item_name)
     VALUES ($1, $2, $3, 'Ống') RETURNING id`,
    [r.po, r.item, r.orderLine],
  );
  r.note = await id(
    `INSERT INTO public.delivery_notes (dn_code, so_id, customer_id) VALUES ('PX-1', $1, $2) RETURNING id`,
    [r.order, r.customer],
  );
  r.noteLine = await id(
    `INSERT INTO public.delivery_note_items (dn_id, so_item_id, catalog_item_id, item_name)
     VALUES ($1, $2, $3, 'Ống') RETURNING id`,
    [r.note, r.orderLine, r.item],
  );
  return r;
}

const watched = (r) => [
  ['catalog_items', r.item],
  ['quotes', r.quote],
  ['quote_items', r.quoteLine],
  ['sales_orders', r.order],
  ['sales_order_items', r.orderLine],
  ['purchase_orders', r.po],
  ['purchase_order_items', r.poLine],
  ['delivery_notes', r.note],
  ['delivery_note_items', r.noteLine],
];

async function stamps(r) {
  const out = {};
  for (const [table, rowId] of watched(r)) {
    const [row] = await p.sql(`SELECT updated_at FROM public.${table} WHERE id = $1`, [rowId]);
    out[table] = row.updated_at.toISOString();
  }
  return out;
}

test('a deletion that clears links moves no edit time, yet the links are gone', async () => {
  const cases = [
    {
      name: 'customer',
      remove: (r) => p.sql('DELETE FROM public.customers WHERE id = $1', [r.customer]),
      cleared: [
        ['quotes', 'customer_id', 'quote'],
        ['sales_orders', 'customer_id', 'order'],
        ['delivery_notes', 'customer_id', 'note'],
      ],
    },
    {
      name: 'supplier',
      remove: (r) => p.sql('DELETE FROM public.suppliers WHERE id = $1', [r.supplier]),
      cleared: [['purchase_orders', 'supplier_id', 'po'], ['catalog_items', 'preferred_supplier_id', 'item']],
    },
    {
      name: 'catalog item',
      remove: (r) => p.sql('DELETE FROM public.catalog_items WHERE id = $1', [r.item]),
      gone: ['catalog_items'],
      cleared: [
        ['quote_items', 'catalog_item_id', 'quoteLine'],
        ['sales_order_items', 'catalog_item_id', 'orderLine'],
        ['purchase_order_items', 'catalog_item_id', 'poLine'],
        ['delivery_note_items', 'catalog_item_id', 'noteLine'],
      ],
    },
    {
      name: 'quotation line (the quotation\'s lines replaced)',
      remove: (r) => p.sql('DELETE FROM public.quote_items WHERE id = $1', [r.quoteLine]),
      cleared: [['sales_order_items', 'quote_item_id', 'orderLine']],
      touched: ['quotes'],
      gone: ['quote_items'],
    },
    {
      name: 'order line',
      remove: (r) => p.sql('UPDATE public.delivery_note_items SET so_item_id = NULL WHERE id = $1', [r.noteLine])
        .then(() => p.sql('DELETE FROM public.sales_order_items WHERE id = $1', [r.orderLine])),
      cleared: [['purchase_order_items', 'sales_order_item_id', 'poLine']],
      touched: ['sales_orders', 'delivery_note_items', 'delivery_notes'],
      gone: ['sales_order_items'],
    },
  ];
  for (const c of cases) {
    const r = await linkedRows();
    const before = await stamps(r);
    await pause();
    await c.remove(r);
    for (const [table, column, key] of c.cleared) {
      const [row] = await p.sql(`SELECT ${column} AS link FROM public.${table} WHERE id = $1`, [r[key]]);
      assert.equal(row.link, null, `${c.name}: ${table}.${column} cleared`);
    }
    const after = {};
    for (const [table, rowId] of watched(r)) {
      if ((c.gone ?? []).includes(table)) continue;
      const [row] = await p.sql(`SELECT updated_at FROM public.${table} WHERE id = $1`, [rowId]);
      after[table] = row.updated_at.toISOString();
    }
    for (const [table, stamp] of Object.entries(after)) {
      if ((c.touched ?? []).includes(table)) assert.ok(stamp > before[table], `${c.name}: ${table} is changed`);
      else assert.equal(stamp, before[table], `${c.name}: ${table} keeps its edit time`);
    }
    await p.sql('DELETE FROM public.delivery_notes; DELETE FROM public.purchase_orders; DELETE FROM public.sales_orders;'
      + ' DELETE FROM public.quotes; DELETE FROM public.catalog_items; DELETE FROM public.suppliers;'
      + ' DELETE FROM public.customers');
  }
});

test('clearing a link by hand, or any other change beside it, is still an edit', async () => {
  const r = await linkedRows();
  const stamp = async (table, rowId) =>
    (await p.sql(`SELECT updated_at FROM public.${table} WHERE id = $1`, [rowId]))[0].updated_at.getTime();
  const cases = [
    ['a user clears the customer', 'quotes', r.quote, `UPDATE public.quotes SET customer_id = NULL WHERE id = $1`],
    ['a user clears a line\'s item', 'quote_items', r.quoteLine,
      `UPDATE public.quote_items SET catalog_item_id = NULL WHERE id = $1`],
    ['a line edit touches its quotation', 'quotes', r.quote,
      `UPDATE public.quote_items SET item_name = 'Ống mới' WHERE quote_id = $1`],
  ];
  for (const [name, table, rowId, statement] of cases) {
    const before = await stamp(table, rowId);
    await pause();
    await p.sql(statement, [rowId]);
    assert.ok((await stamp(table, rowId)) > before, name);
  }
  // A change of another column in the same update as a cleared link.
  const before = await stamp('purchase_orders', r.po);
  await pause();
  await p.sql(`UPDATE public.purchase_orders SET supplier_id = NULL, note = 'đổi nhà cung cấp' WHERE id = $1`, [r.po]);
  assert.ok((await stamp('purchase_orders', r.po)) > before, 'a note beside the link');
});

test('a write naming a supplier that is gone keeps the row without the link', async () => {
  const admin = await p.user('admin');
  const supplier = await id(`INSERT INTO public.suppliers (name) VALUES ('NCC cũ') RETURNING id`);
  const po = await id(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ('PO-9', $1) RETURNING id`, [
    supplier,
  ]);
  await p.sql('DELETE FROM public.suppliers WHERE id = $1', [supplier]);
  const cases = [
    ['an edit sent with the old supplier', `UPDATE public.purchase_orders SET supplier_id = $1, note = 'sửa' WHERE id = ${po}`],
    ['a new order with the old supplier', `INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ('PO-10', $1)`],
    ['an item with the old supplier', `INSERT INTO public.catalog_items (sku, name, preferred_supplier_id) VALUES ('X-1', 'X', $1)`],
  ];
  for (const [name, statement] of cases) await p.sql(statement, [supplier]);
  assert.deepEqual(
    await p.sql(`SELECT po_code, supplier_id, note FROM public.purchase_orders ORDER BY po_code`),
    [
      { po_code: 'PO-10', supplier_id: null, note: '' },
      { po_code: 'PO-9', supplier_id: null, note: 'sửa' },
    ],
    cases.map((c) => c[0]).join(', '),
  );
  assert.deepEqual(await p.sql(`SELECT preferred_supplier_id FROM public.catalog_items`), [{ preferred_supplier_id: null }]);
  void admin;
});
