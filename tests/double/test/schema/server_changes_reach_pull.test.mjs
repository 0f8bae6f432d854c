// Every change the server makes to a row on its own (a reservation recount,
// a paid-figure refresh, a void line, a quotation closed by its order, a
// link cleared by a deletion, a document touched by its lines) must reach
// every installation by the next ordinary pull. An installation asks for
// the rows whose change mark is at or above the mark it read at the start
// of its previous run (get_pull_mark); for the tables it still pulls by
// edit time (PULLED_BY_EDIT_TIME), for those whose edit time moves.
//
// The triggers that change rows are read from the server itself: a trigger
// function that writes another table, calls the server's recount or
// closure, or keeps a row's edit time. One that no scenario below
// exercises fails the test, so a new one comes with its proof.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

// How the program's ordinary pull finds a changed row of each table: by the
// change mark (every table not named here: the catalog, the quotations and
// every document with its lines), by edit time (the customers), only at its
// creation (the stock movements), or only with its received quotation (the
// quotation lines).
const PULL_KEY = { customers: 'edit_time', inventory_movements: 'creation', quote_items: 'with_parent' };
// A link the server clears because the row it named was deleted is cleared
// the same way on every installation when the deletion's tombstone arrives
// (the local tables hold the same ON DELETE SET NULL links): the only change
// a row may make without the pull finding it.
const MIRRORED_BY_DELETION = 'app_keep_edit_time_on_cleared_links';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
const id = async (text, params) => (await one(text, params)).id;

async function serverWriteTriggers() {
  return s.p.sql(`
    SELECT c.relname AS tab, p.proname AS fn
      FROM pg_catalog.pg_trigger t
      JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid
      JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
      JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid
     WHERE NOT t.tgisinternal AND n.nspname = 'public'
       AND (p.prosrc ~* '(UPDATE|INSERT INTO|DELETE FROM)\\s+public\\.'
            OR p.prosrc ~* 'updated_at\\s*:=\\s*OLD'
            OR p.prosrc ~* 'PERFORM\\s+public\\.app_(recount|close|touch|refresh)')
     ORDER BY 1, 2`);
}

// The rows of `targets` ([table, id]) as they stand.
async function states(targets) {
  const out = [];
  for (const [tab, rowId] of targets) {
    out.push(await one(`SELECT to_jsonb(x) ->> 'pull_mark' AS mark, updated_at::text AS at,
                               to_jsonb(x) - 'pull_mark' - 'updated_at' AS body
                          FROM public.${tab} x WHERE id = $1`, [rowId]));
  }
  return out;
}

// Each scenario: the triggers it fires ([table, function]), a setup that
// answers the rows the server will change, and the action that makes it
// change them.
const scenarios = [
  {
    name: 'a reservation recount',
    covers: [
      ['sales_order_items', 'app_recount_line_reservation'],
      ['sales_order_items', 'app_recount_noted_reservations'],
      ['catalog_items', 'app_keep_catalog_edit_time'],
    ],
    setup: async () => {
      const so = await id(`INSERT INTO public.sales_orders (so_code) VALUES ('SO-R') RETURNING id`);
      return { so, targets: [['catalog_items', s.r.item]] };
    },
    act: ({ so }) =>
      s.p.sql(`INSERT INTO public.sales_order_items (so_id, catalog_item_id, item_name, ordered_qty, reserved_qty)
               VALUES ($1, $2, 'Máy nén khí', 3, 3)`, [so, s.r.item]),
  },
  {
    name: 'a line written touches its document',
    covers: [
      ['quote_items', 'app_touch_parent'],
      ['sales_order_items', 'app_touch_parent'],
      ['purchase_order_items', 'app_touch_parent'],
      ['delivery_note_items', 'app_touch_parent'],
      ['rma_ticket_items', 'app_touch_parent'],
    ],
    setup: async () => {
      const dn = await id(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-T', $1) RETURNING id`, [s.r.soSales]);
      const rma = await id(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-T') RETURNING id`);
      return {
        dn,
        rma,
        targets: [['quotes', s.r.qSales], ['sales_orders', s.r.soSales], ['purchase_orders', s.r.po], ['delivery_notes', dn], ['rma_tickets', rma]],
      };
    },
    act: async ({ dn, rma }) => {
      await s.p.sql(`INSERT INTO public.quote_items (quote_id, item_name) VALUES ($1, 'Thêm')`, [s.r.qSales]);
      await s.p.sql(`INSERT INTO public.sales_order_items (so_id, item_name) VALUES ($1, 'Thêm')`, [s.r.soSales]);
      await s.p.sql(`INSERT INTO public.purchase_order_items (po_id, item_name) VALUES ($1, 'Thêm')`, [s.r.po]);
      await s.p.sql(`INSERT INTO public.delivery_note_items (dn_id, item_name) VALUES ($1, 'Thêm')`, [dn]);
      await s.p.sql(`INSERT INTO public.rma_ticket_items (rma_id, item_name) VALUES ($1, 'Thêm')`, [rma]);
    },
  },
  {
    name: 'a receipt and its allocation refresh the paid figures of the orders',
    covers: [
      ['payment_records', 'app_refresh_orders_of_payment'],
      ['payment_allocations', 'app_refresh_orders_of_allocations'],
      ['payment_allocations', 'app_refresh_noted_allocation_orders'],
      ['payment_allocations', 'app_touch_vouchers_of_allocations'],
      ['sales_orders', 'app_keep_order_edit_time'],
      ['purchase_orders', 'app_keep_order_edit_time'],
    ],
    setup: async () => {
      const pay = await id(`INSERT INTO public.payment_records (direction, amount) VALUES ('ar', 900000) RETURNING id`);
      return { pay, targets: [['sales_orders', s.r.soSales], ['purchase_orders', s.r.po], ['payment_records', pay]] };
    },
    act: async ({ pay }) => {
      await s.p.sql(`INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES ($1, 'so', $2, 600000)`,
        [pay, s.r.soSales]);
      await s.p.sql(`INSERT INTO public.payment_records (direction, ref_type, ref_id, amount) VALUES ('ap', 'po', $1, 500000)`, [s.r.po]);
    },
  },
  {
    name: 'a void writes its line into the order’s note',
    covers: [['payment_records', 'app_add_void_note_lines']],
    setup: async () => ({ targets: [['sales_orders', s.r.soSales]] }),
    act: () => s.p.q(s.u.accountant, 'SELECT public.void_payment_record_rpc($1, $2)', [s.r.payOwnOrder, 'Nhập nhầm']),
  },
  {
    name: 'an order’s arrival closes its quotation',
    covers: [['sales_orders', 'app_close_quote_of_new_order']],
    setup: async () => {
      const q = await id(`INSERT INTO public.quotes (quote_code, status, created_by) VALUES ('BG-C', 'sent', $1) RETURNING id`, [s.u.sales]);
      return { q, targets: [['quotes', q]] };
    },
    act: ({ q }) => s.p.q(s.u.admin, `INSERT INTO public.sales_orders (so_code, quote_id) VALUES ('SO-C', $1)`, [q]),
  },
  {
    name: 'a deleted supplier, item and customer clear the links that named them',
    covers: [
      ['suppliers', 'app_clear_deleted_supplier_links'],
      ...['catalog_items', 'purchase_orders', 'inventory_movements', 'quote_items', 'sales_order_items', 'sourcing_requests',
        'purchase_order_items', 'delivery_note_items', 'rma_tickets', 'rma_ticket_items', 'quotes', 'sales_orders',
        'delivery_notes'].map((t) => [t, 'app_keep_edit_time_on_cleared_links']),
    ],
    setup: async () => {
      const sup = await id(`INSERT INTO public.suppliers (name) VALUES ('NCC xóa') RETURNING id`);
      const item = await id(`INSERT INTO public.catalog_items (sku, name) VALUES ('XOA-1', 'Sẽ xóa') RETURNING id`);
      const cust = await id(`INSERT INTO public.customers (name) VALUES ('Khách xóa') RETURNING id`);
      const held = await id(`INSERT INTO public.catalog_items (sku, name, preferred_supplier_id) VALUES ('GIU-1', 'Giữ', $1) RETURNING id`, [sup]);
      const po = await id(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ('PO-X', $1) RETURNING id`, [sup]);
      const q = await id(`INSERT INTO public.quotes (quote_code, customer_id) VALUES ('BG-X', $1) RETURNING id`, [cust]);
      const so = await id(`INSERT INTO public.sales_orders (so_code, customer_id) VALUES ('SO-X', $1) RETURNING id`, [cust]);
      const dn = await id(`INSERT INTO public.delivery_notes (dn_code, so_id, customer_id) VALUES ('DN-X', $1, $2) RETURNING id`, [so, cust]);
      const rma = await id(`INSERT INTO public.rma_tickets (rma_code, catalog_item_id) VALUES ('RMA-X', $1) RETURNING id`, [item]);
      const line = (text, params) => id(text, params);
      const targets = [
        ['catalog_items', held],
        ['purchase_orders', po],
        ['quotes', q],
        ['sales_orders', so],
        ['delivery_notes', dn],
        ['rma_tickets', rma],
        ['inventory_movements', await line(`INSERT INTO public.inventory_movements (catalog_item_id, item_name, movement_type) VALUES ($1, 'x', 'in') RETURNING id`, [item])],
        ['quote_items', await line(`INSERT INTO public.quote_items (quote_id, catalog_item_id, item_name) VALUES ($1, $2, 'x') RETURNING id`, [q, item])],
        ['sales_order_items', await line(`INSERT INTO public.sales_order_items (so_id, catalog_item_id, item_name) VALUES ($1, $2, 'x') RETURNING id`, [so, item])],
        ['sourcing_requests', await line(`INSERT INTO public.sourcing_requests (catalog_item_id, item_name) VALUES ($1, 'x') RETURNING id`, [item])],
        ['purchase_order_items', await line(`INSERT INTO public.purchase_order_items (po_id, catalog_item_id, item_name) VALUES ($1, $2, 'x') RETURNING id`, [po, item])],
        ['delivery_note_items', await line(`INSERT INTO public.delivery_note_items (dn_id, catalog_item_id, item_name) VALUES ($1, $2, 'x') RETURNING id`, [dn, item])],
        ['rma_ticket_items', await line(`INSERT INTO public.rma_ticket_items (rma_id, catalog_item_id, item_name) VALUES ($1, $2, 'x') RETURNING id`, [rma, item])],
      ];
      return { sup, item, cust, targets };
    },
    act: async ({ sup, item, cust }) => {
      await s.p.sql(`DELETE FROM public.suppliers WHERE id = $1`, [sup]);
      await s.p.sql(`DELETE FROM public.catalog_items WHERE id = $1`, [item]);
      await s.p.sql(`DELETE FROM public.customers WHERE id = $1`, [cust]);
    },
  },
];

test('every server-side change of a row reaches the next ordinary pull', async () => {
  const found = await serverWriteTriggers();
  assert.ok(found.length >= 10, 'the server has triggers that change rows');
  const covered = new Set(scenarios.flatMap((sc) => sc.covers.map(([t, f]) => `${t}.${f}`)));
  const unexercised = found.map((r) => `${r.tab}.${r.fn}`).filter((k) => !covered.has(k));
  assert.deepEqual(unexercised, [], 'a trigger that changes rows with no scenario proving that its change is pulled');

  const problems = [];
  for (const sc of scenarios) {
    const ctx = await sc.setup();
    // What the installation stored as its next start at the end of its run.
    const { mark } = await one(`SELECT public.get_pull_mark()::text AS mark`);
    const cursor = (await one(`SELECT public.app_now()::text AS at`)).at;
    const before = await states(ctx.targets);
    await sc.act(ctx);
    const after = await states(ctx.targets);
    ctx.targets.forEach(([tab, rowId], i) => {
      const what = `${sc.name}: ${tab} #${rowId}`;
      if (JSON.stringify(after[i].body) === JSON.stringify(before[i].body) && after[i].mark === before[i].mark) {
        problems.push(`${what}: the scenario changed nothing`);
        return;
      }
      const key = PULL_KEY[tab] ?? 'mark';
      if (key === 'edit_time') {
        if (!(after[i].at > cursor)) problems.push(`${what}: its edit time stayed ${after[i].at}; the edit-time pull skips it`);
      } else if (key === 'mark') {
        if (after[i].mark === null || !(BigInt(after[i].mark) >= BigInt(mark)))
          problems.push(`${what}: change mark ${after[i].mark} below the stored mark ${mark}`);
      } else if (!sc.covers.some(([t, f]) => t === tab && f === MIRRORED_BY_DELETION)) {
        problems.push(`${what}: changed by the server, but pulled only ${key === 'creation' ? 'at its creation' : 'with its quotation'}`);
      }
    });
  }
  assert.deepEqual(problems, []);
});
