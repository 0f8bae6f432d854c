// Every write path a request may take that touches two rows of one table,
// run against itself in opposite orders: two real sessions, 20 rounds, and
// neither may die on a deadlock nor lose a count. The paths are read from
// the catalog: every table a request may insert into, every procedure it may
// call. A path this file neither races nor names as touching one row of
// each table fails it, so a new path cannot slip past.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
const clients = [];
before(async () => {
  s = await scenario();
  for (let i = 0; i < 2; ++i) {
    const c = s.p.client();
    await c.connect();
    // A deadlock, should one come, is told at once.
    await c.query(`SET deadlock_timeout = '100ms'`);
    clients.push(c);
  }
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0].id;
let serial = 0;
const next = () => ++serial;
const item = (sku) => one(`INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ($1, 'Vật tư', 1000000) RETURNING id`, [sku]);
const order = (code) =>
  one(`INSERT INTO public.sales_orders (so_code, customer_id, total_amount) VALUES ($1, $2, 1000000000) RETURNING id`, [code, s.r.customer]);
const purchase = (code) => one(`INSERT INTO public.purchase_orders (po_code, supplier_id) VALUES ($1, $2) RETURNING id`, [code, s.r.supplier]);
const voucher = (code) =>
  one(`INSERT INTO public.payment_records (direction, ref_type, ref_id, ref_code, partner_id, amount, status)
       VALUES ('ar', 'multi', 0, $1, $2, 1000000000, 'posted') RETURNING id`, [code, s.r.customer]);
const values = (rows) => rows.map((r) => `(${r.join(', ')})`).join(', ');

// A REST call writes a list one element at a time; a procedure or a
// single INSERT writes it in one statement. Both are raced.
const insertEach = (table, columns, rows) => rows.map((r) => `INSERT INTO public.${table} (${columns}) VALUES ${values([r])}`);
const insertAll = (table, columns, rows) => [`INSERT INTO public.${table} (${columns}) VALUES ${values(rows)}`];

// Each race: who writes, a setup giving two keys, the statements for the
// keys in a given order, and the count that must hold after every round.
const RACES = {
  'table sales_order_items': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      return { keys: [[await order(`SO-OO-${n}-1`), await item(`OO-${n}-X`)], [await order(`SO-OO-${n}-2`), await item(`OO-${n}-Y`)]] };
    },
    write: (keys, each) => (each ? insertEach : insertAll)('sales_order_items', 'so_id, catalog_item_id, item_name, ordered_qty, reserved_qty',
      keys.map(([so, it]) => [so, it, `'Vật tư'`, 2, 1])),
    count: async ({ keys }) => s.p.sql(
      `SELECT c.id, c.reserved_qty AS stored, (SELECT coalesce(sum(l.reserved_qty), 0) FROM public.sales_order_items l
                                                WHERE l.catalog_item_id = c.id) AS lines
         FROM public.catalog_items c WHERE c.id = ANY ($1) AND c.reserved_qty <> (SELECT coalesce(sum(l.reserved_qty), 0)
           FROM public.sales_order_items l WHERE l.catalog_item_id = c.id)`, [keys.map((k) => k[1])]),
  },
  'table purchase_order_items': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      return { keys: [await purchase(`PO-OO-${n}-1`), await purchase(`PO-OO-${n}-2`)] };
    },
    write: (keys, each) => (each ? insertEach : insertAll)('purchase_order_items', 'po_id, item_name, ordered_qty, unit_cost',
      keys.map((po) => [po, `'Van'`, 1, 1000])),
  },
  'table delivery_note_items': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      const so = await order(`SO-OO-${n}`);
      const dn = (i) => one(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ($1, $2) RETURNING id`, [`DN-OO-${n}-${i}`, so]);
      return { keys: [await dn(1), await dn(2)] };
    },
    write: (keys, each) => (each ? insertEach : insertAll)('delivery_note_items', 'dn_id, item_name', keys.map((dn) => [dn, `'Dòng'`])),
  },
  'table rma_ticket_items': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      const rma = (i) => one(`INSERT INTO public.rma_tickets (rma_code, ticket_type) VALUES ($1, 'hot_swap') RETURNING id`, [`RMA-OO-${n}-${i}`]);
      return { keys: [await rma(1), await rma(2)] };
    },
    write: (keys, each) => (each ? insertEach : insertAll)('rma_ticket_items', 'rma_id, item_name', keys.map((t) => [t, `'Dòng'`])),
  },
  'table payment_allocations': {
    who: ['accountant', 'manager'],
    // Each side allocates its own voucher to both orders.
    async setup() {
      const n = next();
      return { keys: [await order(`SO-OO-${n}-1`), await order(`SO-OO-${n}-2`)], vouchers: [await voucher(`PT-OO-${n}-1`), await voucher(`PT-OO-${n}-2`)] };
    },
    write: (keys, each, side, ctx) => (each ? insertEach : insertAll)('payment_allocations', 'payment_id, ref_type, ref_id, allocated_amount',
      keys.map((so) => [ctx.vouchers[side], `'so'`, so, 1000])),
    // One voucher's allocation per order and statement style.
    fresh: true,
    count: async ({ keys }) => s.p.sql(
      `SELECT so.id, so.paid_amount FROM public.sales_orders so WHERE so.id = ANY ($1)
          AND so.paid_amount <> (SELECT coalesce(sum(a.allocated_amount), 0) FROM public.payment_allocations a
                                  WHERE a.ref_type = 'so' AND a.ref_id = so.id)`, [keys]),
  },
  'upsert_catalog_items_metadata(jsonb,boolean)': {
    who: ['purchasing', 'manager'],
    async setup() {
      const n = next();
      return { keys: [`OO-U-${n}-A`, `OO-U-${n}-B`] };
    },
    write: (keys) => [[`SELECT public.upsert_catalog_items_metadata($1::jsonb)`,
      [JSON.stringify(keys.map((sku) => ({ sku, name: `Vật tư ${sku} ${next()}`, unit: 'Cái', stock_qty: 1 })))]]],
  },
  'apply_sync_tombstones(jsonb)': {
    who: ['admin', 'manager'],
    async setup() {
      // Rows of every kind a deletion onto a version locks: each key goes
      // both as an earlier program's deletion (its time before the row's
      // stamp removes nothing) and onto a version before the row's (it
      // locks the row and gives way), so the rows stay for every round.
      const n = next();
      const row = async (table, name) => one(`INSERT INTO public.${table} (name) VALUES ($1) RETURNING id`, [name]);
      const items = [await item(`OO-TV-A${n}`), await item(`OO-TV-B${n}`)];
      const rows = [await row('customers', `Khách OO ${n}a`), await row('customers', `Khách OO ${n}b`),
                    await row('suppliers', `NCC OO ${n}a`), await row('suppliers', `NCC OO ${n}b`)];
      assert.equal(items.length, 2);
      return { keys: [['catalog', 'oo-t-a'], ['catalog', 'oo-t-b'], ['quote', 'BG-OO-1:1'], ['quote', 'BG-OO-2:1'],
                      ['catalog', `oo-tv-a${n}`], ['catalog', `oo-tv-b${n}`],
                      ['customer', `cloud:${rows[0]}`], ['customer', `cloud:${rows[1]}`],
                      ['supplier', `cloud:${rows[2]}`], ['supplier', `cloud:${rows[3]}`]] };
    },
    write: (keys) => [[`SELECT public.apply_sync_tombstones($1::jsonb)`,
      [JSON.stringify(keys.flatMap(([entity_type, entity_key]) => {
        const deleted_at = new Date(Date.UTC(2020, 0, 1) + next() * 1000).toISOString();
        return [{ entity_type, entity_key, deleted_at }, { entity_type, entity_key, deleted_at, base_updated_at: '2020-01-01T00:00:00Z' }];
      }))]]],
  },
  'record_payment_voucher_v2(text,text,bigint,text,bigint,text,bigint,text,text,text,text,text,text,jsonb,bigint)': {
    who: ['accountant', 'manager'],
    async setup() {
      const n = next();
      return { keys: [await order(`SO-OO-${n}-1`), await order(`SO-OO-${n}-2`)] };
    },
    write: (keys) => [[`SELECT public.record_payment_voucher_v2('ar', 'multi', 0, '', $1, '', 2000, '2027-01-02', '', '', '', '', NULL, $2::jsonb)`,
      [s.r.customer, JSON.stringify(keys.map((id) => ({ ref_type: 'so', ref_id: id, allocated_amount: 1000 })))]]],
    count: async ({ keys }) => RACES['table payment_allocations'].count({ keys }),
  },
  'replace_quote_items(bigint,jsonb,text)': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      const q = await one(`INSERT INTO public.quotes (quote_code) VALUES ($1) RETURNING id`, [`BG-OO-R-${n}`]);
      return { quote: q, keys: [[await item(`OO-R-${n}-X`), `OO-R-${n}-X`], [await item(`OO-R-${n}-Y`), `OO-R-${n}-Y`]] };
    },
    write: (keys, each, side, ctx) => [[`SELECT public.replace_quote_items($1, $2::jsonb)`,
      [ctx.quote, JSON.stringify(keys.map(([id, sku]) => ({ catalog_item_id: id, sku, item_name: 'Vật tư', quantity: 1 })))]]],
    count: async (ctx) => {
      const [{ n }] = await s.p.sql('SELECT count(*)::int AS n FROM public.quote_items WHERE quote_id = $1', [ctx.quote]);
      return n === 2 ? [] : [`${n} lines`];
    },
  },
  // An order's lines written in one call: its lines patched (in id order
  // whatever order they are sent in) and new lines over two items posted,
  // onto a sales order and a purchase order in one transaction.
  'write_order_lines(text,bigint,jsonb,jsonb,text)': {
    who: ['admin', 'manager'],
    async setup() {
      const n = next();
      const so = await order(`SO-OO-W-${n}`);
      const po = await purchase(`PO-OO-W-${n}`);
      const keys = [];
      for (const [i, sku] of [`OO-W-${n}-X`, `OO-W-${n}-Y`].entries()) {
        const it = await item(sku);
        const line = await one(`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, item_name, ordered_qty, reserved_qty)
                                VALUES ($1, $2, $3, 'Vật tư', 2, 1) RETURNING id`, [so, i, it]);
        const poLine = await one(`INSERT INTO public.purchase_order_items (po_id, sort_order, item_name, ordered_qty, unit_cost)
                                  VALUES ($1, $2, 'Van', 1, 1000) RETURNING id`, [po, i]);
        keys.push([line, it, poLine]);
      }
      return { so, po, keys };
    },
    write: (keys, each, side, ctx) => [
      [`SELECT public.write_order_lines('so', $1, $2::jsonb, $3::jsonb, '')`,
        [ctx.so, JSON.stringify(keys.map(([line]) => ({ id: line, reserved_qty: 1 + side, delivered_qty: 0, invoiced_qty: 0 }))),
         JSON.stringify(keys.map(([, it]) => ({ so_id: ctx.so, catalog_item_id: it, item_name: 'Vật tư', ordered_qty: 2, reserved_qty: 1 })))]],
      [`SELECT public.write_order_lines('po', $1, $2::jsonb, $3::jsonb, '')`,
        [ctx.po, JSON.stringify(keys.map(([, , line]) => ({ id: line, ordered_qty: 2 + side, unit_cost: 1000, line_total: 1000 }))),
         JSON.stringify(keys.map(() => ({ po_id: ctx.po, item_name: 'Van', ordered_qty: 1, unit_cost: 1000 })))]],
    ],
    count: async ({ keys }) => s.p.sql(
      `SELECT c.id FROM public.catalog_items c WHERE c.id = ANY ($1) AND c.reserved_qty <> (SELECT coalesce(sum(l.reserved_qty), 0)
         FROM public.sales_order_items l WHERE l.catalog_item_id = c.id)`, [keys.map((k) => k[1])]),
  },
  'release_sales_order_reservation(bigint,boolean,text,text)': {
    who: ['purchasing', 'manager'],
    // Two orders holding the same two items, their lines in opposite orders.
    async setup() {
      const n = next();
      const x = await item(`OO-L-${n}-X`);
      const y = await item(`OO-L-${n}-Y`);
      return { items: [x, y], orders: [await order(`SO-OO-L-${n}-1`), await order(`SO-OO-L-${n}-2`)] };
    },
    async before(ctx) {
      const [a, b] = ctx.orders;
      const [x, y] = ctx.items;
      await s.p.sql(`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, item_name, ordered_qty, reserved_qty)
                     VALUES ($1, 1, $3, 'A', 2, 2), ($1, 2, $4, 'A', 2, 2), ($2, 1, $4, 'A', 2, 2), ($2, 2, $3, 'A', 2, 2)`, [a, b, x, y]);
    },
    write: (keys, each, side, ctx) => [[`SELECT public.release_sales_order_reservation($1)`, [ctx.orders[side]]]],
    count: async (ctx) => s.p.sql(`SELECT id, reserved_qty FROM public.catalog_items WHERE id = ANY ($1) AND reserved_qty <> 0`, [ctx.items]),
  },
  'deduct_quote_inventory(text,integer)': {
    who: ['purchasing', 'manager'],
    // Two quotations taking the same two items, their lines in opposite orders.
    async setup() {
      const n = next();
      return { n, items: [await item(`OO-D-${n}-X`), await item(`OO-D-${n}-Y`)] };
    },
    async before(ctx) {
      ctx.round = next();
      for (const [side, order] of [[0, ctx.items], [1, [...ctx.items].reverse()]]) {
        const q = await one(`INSERT INTO public.quotes (quote_code, status) VALUES ($1, 'approved') RETURNING id`, [`BG-OO-D-${ctx.round}-${side}`]);
        for (const [i, id] of order.entries()) {
          await s.p.sql(`INSERT INTO public.quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, quantity)
                         SELECT $1, $2, c.id, c.sku, 'Vật tư', 1 FROM public.catalog_items c WHERE c.id = $3`, [q, i + 1, id]);
        }
      }
    },
    write: (keys, each, side, ctx) => [[`SELECT public.deduct_quote_inventory($1, 1)`, [`BG-OO-D-${ctx.round}-${side}`]]],
    count: async (ctx) => s.p.sql(
      `SELECT c.id, c.stock_qty FROM public.catalog_items c WHERE c.id = ANY ($1)
          AND c.stock_qty <> 1000000 - (SELECT count(*) FROM public.quote_items i JOIN public.quotes q ON q.id = i.quote_id
                                         WHERE i.catalog_item_id = c.id AND q.inventory_deducted)`, [ctx.items]),
  },
  'void_payment_record_rpc(bigint,text)': {
    who: ['accountant', 'manager'],
    // Two vouchers allocated to the same two orders in opposite orders.
    async setup() {
      const n = next();
      return { n, orders: [await order(`SO-OO-V-${n}-1`), await order(`SO-OO-V-${n}-2`)] };
    },
    async before(ctx) {
      ctx.vouchers = [];
      for (const order of [ctx.orders, [...ctx.orders].reverse()]) {
        const v = await voucher(`PT-OO-V-${next()}`);
        for (const so of order) {
          await s.p.sql(`INSERT INTO public.payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES ($1, 'so', $2, 1000)`, [v, so]);
        }
        ctx.vouchers.push(v);
      }
    },
    write: (keys, each, side, ctx) => [[`SELECT public.void_payment_record_rpc($1, 'hủy thử')`, [ctx.vouchers[side]]]],
    // Paid: what the vouchers still standing allocated.
    count: async (ctx) => s.p.sql(
      `SELECT so.id, so.paid_amount FROM public.sales_orders so WHERE so.id = ANY ($1)
          AND so.paid_amount <> (SELECT coalesce(sum(a.allocated_amount), 0) FROM public.payment_allocations a
                                   JOIN public.payment_records pr ON pr.id = a.payment_id
                                  WHERE a.ref_type = 'so' AND a.ref_id = so.id AND pr.status <> 'voided')`, [ctx.orders]),
  },
  'reassign_sales_portfolio_rpc(text,text,text,boolean)': {
    who: ['admin', 'manager'],
    // One hand-over each way between two Sales users holding customers,
    // quotations and orders.
    async setup() {
      for (const who of ['sales', 'sales2']) {
        for (let i = 0; i < 3; ++i) {
          const n = next();
          const c = await one(`INSERT INTO public.customers (name, owner_sales_id) VALUES ($1, $2) RETURNING id`, [`KH-OO-${n}`, s.u[who]]);
          await s.p.sql(`INSERT INTO public.quotes (quote_code, created_by, customer_id) VALUES ($1, $2, $3)`, [`BG-OO-H-${n}`, s.u[who], c]);
          await s.p.sql(`INSERT INTO public.sales_orders (so_code, created_by, customer_id) VALUES ($1, $2, $3)`, [`SO-OO-H-${n}`, s.u[who], c]);
        }
      }
      const [{ n }] = await s.p.sql(`SELECT count(*)::int AS n FROM public.customers WHERE owner_sales_id IN ($1, $2)`, [s.u.sales, s.u.sales2]);
      return { customers: n };
    },
    write: (keys, each, side) => {
      const [from, to] = side === 0 ? ['sales', 'sales2'] : ['sales2', 'sales'];
      return [[`SELECT public.reassign_sales_portfolio_rpc($1, $2, '', true)`, [s.u[from], s.u[to]]]];
    },
    count: async (ctx) => {
      const [{ n }] = await s.p.sql(`SELECT count(*)::int AS n FROM public.customers WHERE owner_sales_id IN ($1, $2)`, [s.u.sales, s.u.sales2]);
      return n === ctx.customers ? [] : [`${n} customers of ${ctx.customers}`];
    },
  },
  'mark_quote_converted(bigint)': {
    who: ['admin', 'manager'],
    // Two versions of one code, each made an order, marked at once: one
    // mark wins, the other finds its version superseded.
    refusal: /^P0001 Không thể chốt đơn hàng từ báo giá ở trạng thái superseded\.$/,
    async setup() {
      return {};
    },
    async before(ctx) {
      const code = `BG-OO-M-${next()}`;
      ctx.versions = [];
      for (const v of [1, 2]) {
        const q = await one(`INSERT INTO public.quotes (quote_code, version, status) VALUES ($1, $2, 'sent') RETURNING id`, [code, v]);
        await s.p.sql(`INSERT INTO public.sales_orders (so_code, quote_id) VALUES ($1, $2)`, [`SO-${code}-${v}`, q]);
        ctx.versions.push(q);
      }
    },
    write: (keys, each, side, ctx) => [[`SELECT public.mark_quote_converted($1)`, [ctx.versions[side]]]],
    count: async (ctx) => {
      const rows = await s.p.sql(`SELECT status FROM public.quotes WHERE id = ANY ($1) ORDER BY status`, [ctx.versions]);
      return rows.map((r) => r.status).join(',') === 'approved,superseded' ? [] : rows;
    },
  },
};

// Paths that write one row of each table they touch (or none), and why.
const ONE_ROW_EACH = {
  'table company_settings': 'the one settings row',
  'table customers': 'a customer row alone',
  'table suppliers': 'a supplier row alone',
  'table quotes': 'a quotation row alone; its code lock is its own code’s',
  'table sales_orders': 'an order row alone',
  'table purchase_orders': 'a purchase order row alone',
  'table delivery_notes': 'a note row alone',
  'table goods_receipts': 'a receipt row alone',
  'table rma_tickets': 'a ticket row alone',
  'record_payment_record(text,text,bigint,bigint,text,text,text,text,text)': 'one order and its new voucher',
  'set_sales_order_credit_override(bigint,text)': 'one order',
  'submit_or_approve_quote(bigint,text,text)': 'one quotation',
  'record_inventory_movement(text,text,double precision,text,text,text,bigint)': 'one item and its movement',
  'respond_sourcing_request(bigint,bigint,text,bigint,text,text,bigint,bigint,text,text,text,text,boolean,text)': 'one request and its item',
  'create_sourcing_request(bigint,bigint,bigint,text,text,text,double precision,text,text)': 'one request',
  'standardize_sourcing_item_meta(bigint,text,text)': 'one request and its item',
  'update_supplier_finance_fields_rpc(bigint,text,text,text,text,text,integer)': 'one supplier',
  'request_pending_dispatch_dn_rpc(text,bigint,text,text,text,jsonb,text)': 'one order’s lines, locked with the order',
  'claim_first_admin()': 'the roster, under its own lock',
  'app_refuse_column(text,text)': 'writes nothing: a refusal',
  'app_guard_changed_columns(regclass,jsonb,jsonb,text[])': 'writes nothing: a judgement',
  'app_sales_order_paid_for_caller(bigint,bigint,text)': 'writes nothing: a read',
  'app_purchase_order_paid_for_caller(bigint)': 'writes nothing: a read',
};

const run = (who, statements, client) =>
  s.p.as(s.u[who], async (q) => {
    for (const st of statements) {
      if (Array.isArray(st)) await q(st[0], st[1]);
      else await q(st);
    }
  }, { client }).then(
    () => 'ok',
    (e) => `${e.code} ${e.message}`,
  );

test('every write path a request may take is raced here or named as touching one row of each table', async () => {
  const tables = await s.p.sql(
    `SELECT 'table ' || c.relname AS path FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
      WHERE n.nspname = 'public' AND c.relkind = 'r' AND has_table_privilege('authenticated', c.oid, 'INSERT') ORDER BY 1`,
  );
  const procedures = await s.p.sql(
    `SELECT p.oid::regprocedure::text AS path FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
      WHERE n.nspname = 'public' AND p.provolatile = 'v' AND has_function_privilege('authenticated', p.oid, 'EXECUTE')
      ORDER BY 1`,
  );
  const paths = [...tables, ...procedures].map((r) => r.path.replace(/^public\./, ''));
  assert.ok(paths.length > 30, `${paths.length} paths`);
  const unnamed = paths.filter((p) => !(p in RACES) && !(p in ONE_ROW_EACH));
  assert.deepEqual(unnamed, [], 'write paths neither raced nor named');
  const gone = [...Object.keys(RACES), ...Object.keys(ONE_ROW_EACH)].filter((p) => !paths.includes(p));
  assert.deepEqual(gone, [], 'paths named here that a request can no longer take');
});

for (const [path, race] of Object.entries(RACES)) {
  test(`${path}: two writers in opposite orders, 20 rounds, no deadlock and no lost count`, async () => {
    const styles = path.startsWith('table ') ? [true, false] : [false];
    const wrong = [];
    for (const each of styles) {
      let ctx = await race.setup();
      for (let round = 1; round <= 20; ++round) {
        if (race.fresh && round > 1) ctx = await race.setup();
        if (race.before) await race.before(ctx);
        const keys = ctx.keys ?? [];
        const out = await Promise.all([
          run(race.who[0], race.write(keys, each, 0, ctx), clients[0]),
          run(race.who[1], race.write([...keys].reverse(), each, 1, ctx), clients[1]),
        ]);
        for (const o of out) if (o !== 'ok' && !(race.refusal && race.refusal.test(o))) wrong.push(`${each ? 'one statement per row' : 'one statement'}, round ${round}: ${o}`);
        if (race.count) {
          const off = await race.count(ctx);
          if (off.length) wrong.push(`round ${round}: count off ${JSON.stringify(off)}`);
        }
      }
    }
    assert.deepEqual(wrong, [], path);
  });
}

// Every path that locks or writes a quotation, its lines or catalog items,
// raced against every other write of the same rows: two real sessions on
// one quotation and its two items, 20 rounds, no deadlock. The paths are
// read from the catalog (every procedure a request may call, every table
// it may write, whose bodies or triggers reach those tables); one this
// table neither races nor names as a read fails it.
const SHARED = {
  'table quotes': { who: 'manager', rows: ['quote'],
    write: (c, side) => [[`UPDATE public.quotes SET notes = $2 WHERE id = $1`, [c.quote, `ghi chú ${side}`]]] },
  'table sales_orders': { who: 'admin', rows: ['quote'],
    write: (c, side) => [[`INSERT INTO public.sales_orders (so_code, quote_id) VALUES ($1, $2)`, [`SO-PR-${c.n}-${side}`, c.quote]]] },
  'table sales_order_items': { who: 'admin', rows: ['items'],
    write: (c, side) => insertAll('sales_order_items', 'so_id, catalog_item_id, item_name, ordered_qty, reserved_qty',
      c.ordered(side).map((it) => [c.order, it, `'Vật tư'`, 1, 1])) },
  'replace_quote_items(bigint,jsonb,text)': { who: 'manager', rows: ['quote', 'items'],
    write: (c, side) => [[`SELECT public.replace_quote_items($1, $2::jsonb)`,
      [c.quote, JSON.stringify(c.ordered(side).map((it, i) => ({ catalog_item_id: it, sku: c.sku[it], item_name: 'Vật tư', quantity: 1 + side + i })))]]] },
  'deduct_quote_inventory(text,integer)': { who: 'purchasing', rows: ['quote', 'items'],
    write: (c) => [[`SELECT public.deduct_quote_inventory($1, 1)`, [c.code]]] },
  'submit_or_approve_quote(bigint,text,text)': { who: 'manager', rows: ['quote'],
    write: (c) => [[`SELECT public.submit_or_approve_quote($1, 'approve', '')`, [c.quote]]] },
  'mark_quote_converted(bigint)': { who: 'admin', rows: ['quote'],
    write: (c) => [[`SELECT public.mark_quote_converted($1)`, [c.quote]]] },
  // Each deletion both as an earlier program's (its time removes nothing)
  // and onto a version before the row's (it locks the row and gives way).
  'apply_sync_tombstones(jsonb)': { who: 'admin', rows: ['quote', 'items'],
    write: (c, side) => [[`SELECT public.apply_sync_tombstones($1::jsonb)`, [JSON.stringify([
      ...c.ordered(side).map((it) => ({ entity_type: 'catalog', entity_key: c.sku[it].toLowerCase(), deleted_at: '2020-01-01T00:00:00Z' })),
      { entity_type: 'quote', entity_key: `${c.code}:1`, deleted_at: '2020-01-01T00:00:00Z' },
      ...c.ordered(side).map((it) => ({ entity_type: 'catalog', entity_key: c.sku[it].toLowerCase(), deleted_at: '2020-01-01T00:00:00Z',
                                        base_updated_at: '2020-01-01T00:00:00Z' })),
      { entity_type: 'quote', entity_key: `${c.code}:1`, deleted_at: '2020-01-01T00:00:00Z', base_updated_at: '2020-01-01T00:00:00Z' }])]]] },
  'create_sourcing_request(bigint,bigint,bigint,text,text,text,double precision,text,text)': { who: 'manager', rows: ['quote', 'items'],
    write: (c, side) => [[`SELECT public.create_sourcing_request($1, $2, $3, $4, 'Vật tư')`,
      [c.quote, c.lines[side], c.items[side], c.sku[c.items[side]]]]] },
  'respond_sourcing_request(bigint,bigint,text,bigint,text,text,bigint,bigint,text,text,text,text,boolean,text)': { who: 'purchasing', rows: ['quote', 'items'],
    write: (c, side) => [[`SELECT public.respond_sourcing_request($1, NULL, 'Đông Á', $2, '', '[]', 0, 0, '', '', '', 'priced', true)`,
      [c.request, 1000 + side]]] },
  'record_inventory_movement(text,text,double precision,text,text,text,bigint)': { who: 'purchasing', rows: ['items'],
    write: (c, side) => [[`SELECT public.record_inventory_movement($1, 'in', 1)`, [c.sku[c.items[side]]]]] },
  'release_sales_order_reservation(bigint,boolean,text,text)': { who: 'purchasing', rows: ['items'],
    write: (c) => [[`SELECT public.release_sales_order_reservation($1)`, [c.held]]] },
  'upsert_catalog_items_metadata(jsonb,boolean)': { who: 'purchasing', rows: ['items'],
    write: (c, side) => [[`SELECT public.upsert_catalog_items_metadata($1::jsonb)`,
      [JSON.stringify(c.ordered(side).map((it) => ({ sku: c.sku[it], name: `Vật tư ${side}`, unit: 'Cái', stock_qty: 1000000 })))]]] },
  'reassign_sales_portfolio_rpc(text,text,text,boolean)': { who: 'admin', rows: ['quote'],
    write: (c, side) => [[`SELECT public.reassign_sales_portfolio_rpc($1, $2, '', true)`,
      side === 0 ? [s.u.sales, s.u.sales2] : [s.u.sales2, s.u.sales]]] },
};
// Paths that reach those tables only to read them, and why.
const READS_SHARED = {
  'request_pending_dispatch_dn_rpc(text,bigint,text,text,text,jsonb,text)': 'reads whether Sales sees the order’s quotation',
  'app_sales_order_paid_for_caller(bigint,bigint,text)': 'reads whether Sales sees the order’s quotation',
  'table suppliers': 'clears catalog links only when a supplier row goes, which apply_sync_tombstones does (raced)',
  ...Object.fromEntries(['delivery_notes', 'delivery_note_items', 'purchase_orders', 'purchase_order_items', 'rma_tickets', 'rma_ticket_items']
    .map((t) => [`table ${t}`, 'names catalog items only in the list of unconstrained links; touches no row'])),
};

async function sharedRound() {
  const n = next();
  const items = [await item(`PR-${n}-X`), await item(`PR-${n}-Y`)];
  const sku = { [items[0]]: `PR-${n}-X`, [items[1]]: `PR-${n}-Y` };
  const code = `BG-PR-${n}`;
  const quote = await one(`INSERT INTO public.quotes (quote_code, status, created_by) VALUES ($1, 'sent', $2) RETURNING id`, [code, s.u.sales]);
  const lines = [];
  for (const [i, it] of items.entries()) {
    lines.push(await one(`INSERT INTO public.quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, quantity, unit_price)
                          VALUES ($1, $2, $3, $4, 'Vật tư', 1, 1000000) RETURNING id`, [quote, i + 1, it, sku[it]]));
  }
  const ordered = await order(`SO-PR-${n}`);
  const held = await order(`SO-PR-H-${n}`);
  await s.p.sql(`INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, item_name, ordered_qty, reserved_qty)
                 VALUES ($1, 1, $2, 'A', 1, 1), ($1, 2, $3, 'A', 1, 1)`, [held, items[1], items[0]]);
  const request = await one(`INSERT INTO public.sourcing_requests (quote_id, quote_item_id, catalog_item_id, sku, item_name)
                             VALUES ($1, $2, $3, $4, 'Vật tư') RETURNING id`, [quote, lines[0], items[0], sku[items[0]]]);
  return { n, items, sku, code, quote, lines, order: ordered, held, request, ordered: (side) => (side === 0 ? items : [...items].reverse()) };
}

test('every path over a quotation, its lines or catalog items is raced against the others or named as a read', async () => {
  const reach = await s.p.sql(
    `WITH RECURSIVE f AS (SELECT p.proname::text AS name, string_agg(p.prosrc, E'\\n') AS src FROM pg_proc p
                           JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' GROUP BY p.proname),
     start AS (SELECT p.oid::regprocedure::text AS path, p.proname::text AS name FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                WHERE n.nspname = 'public' AND p.provolatile = 'v' AND has_function_privilege('authenticated', p.oid, 'EXECUTE')
               UNION ALL
               SELECT 'table ' || c.relname, pr.proname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                 JOIN pg_trigger t ON t.tgrelid = c.oid AND NOT t.tgisinternal JOIN pg_proc pr ON pr.oid = t.tgfoid
                WHERE n.nspname = 'public' AND c.relkind = 'r'
                  AND (has_table_privilege('authenticated', c.oid, 'INSERT') OR has_table_privilege('authenticated', c.oid, 'UPDATE'))),
     walk AS (SELECT s.path, s.name FROM start s
              UNION
              SELECT w.path, m[1] FROM walk w JOIN f ON f.name = w.name,
                     LATERAL regexp_matches(f.src, 'public\\.(\\w+)\\s*\\(', 'g') AS m)
     SELECT DISTINCT w.path FROM walk w JOIN f ON f.name = w.name
      WHERE f.src ~ 'public\\.(quotes|quote_items|catalog_items)\\M' OR w.path IN ('table quotes')
      ORDER BY 1`);
  const paths = reach.map((r) => r.path.replace(/^public\./, ''));
  assert.ok(paths.length >= 10, `${paths.length} paths`);
  const unnamed = paths.filter((p) => !(p in SHARED) && !(p in READS_SHARED));
  assert.deepEqual(unnamed, [], 'paths over a quotation or catalog items neither raced nor named');
  const gone = [...Object.keys(SHARED), ...Object.keys(READS_SHARED)].filter((p) => !paths.includes(p));
  assert.deepEqual(gone, [], 'paths named here that no longer reach those tables');
});

const pairs = [];
const sharedPaths = Object.keys(SHARED);
for (const [i, a] of sharedPaths.entries()) {
  for (const b of sharedPaths.slice(i + 1)) {
    if (a.startsWith('table ') && b.startsWith('table ')) continue;  // raced by the table races above
    if (SHARED[a].rows.some((r) => SHARED[b].rows.includes(r))) pairs.push([a, b]);
  }
}

test(`${pairs.length} pairs of paths over one quotation and its items, each way round, 20 rounds: no deadlock`, async () => {
  // A wait that never ends is told as one.
  for (const c of clients) await c.query(`SET lock_timeout = '10s'`);
  const wrong = {};
  for (const [a, b] of pairs) {
    for (let round = 1; round <= 20; ++round) {
      const c = await sharedRound();
      // Each way round: the first path takes the items as listed, the
      // second in the opposite order.
      const [first, second] = round % 2 ? [a, b] : [b, a];
      const out = await Promise.all([
        run(SHARED[first].who, SHARED[first].write(c, 0), clients[0]),
        run(SHARED[second].who, SHARED[second].write(c, 1), clients[1]),
      ]);
      for (const [k, o] of out.entries()) {
        if (/^(40P01|55P03|57014) /.test(o)) {
          const key = `${a} × ${b}: ${o}`;
          wrong[key] = (wrong[key] ?? 0) + 1;
        }
      }
    }
  }
  assert.deepEqual(wrong, {}, 'rounds of 20 lost to a deadlock or a wait');
});
