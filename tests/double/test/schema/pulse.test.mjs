// Change signals: one per committed statement that changed rows of a table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Project } from '../support/pg_fixture.mjs';

let p;
let listener;
let heard = [];
before(async () => {
  p = await Project.create();
  listener = p.client();
  await listener.connect();
  listener.on('notification', (n) => heard.push(n));
  await listener.query('LISTEN zarem_sync');
});
after(async () => {
  await p.drop();
});

// Runs the statements in one transaction (rolled back when asked) and
// returns the signals heard for it.
async function signals(statements, { rollback = false, user } = {}) {
  heard = [];
  const run = async (query) => {
    for (const text of statements) await query(text);
    if (rollback) throw new Error('rollback');
  };
  if (user) {
    await p.as(user, run).catch((e) => {
      if (e.message !== 'rollback') throw e;
    });
  } else {
    await p.su.query('BEGIN');
    try {
      for (const text of statements) await p.su.query(text);
    } finally {
      await p.su.query(rollback ? 'ROLLBACK' : 'COMMIT');
    }
  }
  await sleep(50);
  return heard.map((n) => {
    assert.equal(n.channel, 'zarem_sync');
    const body = JSON.parse(n.payload);
    assert.equal(body.topic, 'zarem:sync');
    assert.equal(body.event, 'db_pulse');
    assert.equal(body.private, true);
    assert.match(body.payload.at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
    return body.payload.table;
  });
}

test('each committed statement that changes rows sends one signal naming its table', async () => {
  const cases = [
    [[`INSERT INTO public.customers (name) VALUES ('a'), ('b'), ('c')`], [], ['customers']],
    [[`UPDATE public.customers SET note = 'x'`], [], ['customers']],
    [[`UPDATE public.customers SET note = 'y' WHERE false`], [], []],
    [[`DELETE FROM public.customers WHERE name = 'c'`], [], ['customers']],
    [[`UPDATE public.company_settings SET name = 'Zarem'`, `INSERT INTO public.catalog_items (name) VALUES ('m')`], [],
      ['company_settings', 'catalog_items']],
    [[`INSERT INTO public.customers (name) VALUES ('rolled')`], { rollback: true }, []],
    [[`INSERT INTO public.suppliers (name) VALUES ('s')`], [], ['suppliers']],
    [[`INSERT INTO public.sourcing_requests (item_name) VALUES ('r')`], [], ['sourcing_requests']],
    [[`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-P')`], [], ['rma_tickets']],
    [[`INSERT INTO public.deleted_records (entity_type, entity_key) VALUES ('quote', 'BG-P|1')`], [],
      ['deleted_records']],
  ];
  for (const [statements, options, expected] of cases) {
    assert.deepEqual(await signals(statements, Array.isArray(options) ? {} : options), expected, statements.join('; '));
  }
});

test('a line statement signals its own table and its document', async () => {
  await p.sql(`INSERT INTO public.quotes (id, quote_code) VALUES (77, 'BG-77')`);
  await sleep(50);
  const tables = await signals([`INSERT INTO public.quote_items (quote_id, item_name) VALUES (77, 'x'), (77, 'y')`]);
  assert.deepEqual([...tables].sort(), ['quote_items', 'quotes']);

  await p.sql(`INSERT INTO public.sales_orders (id, so_code) VALUES (78, 'SO-78')`);
  await p.sql(`INSERT INTO public.purchase_orders (id, po_code) VALUES (79, 'PO-79')`);
  await p.sql(`INSERT INTO public.delivery_notes (id, dn_code, so_id) VALUES (80, 'DN-80', 78)`);
  await p.sql(`INSERT INTO public.rma_tickets (id, rma_code) VALUES (81, 'RMA-81')`);
  await sleep(50);
  const lines = [
    [`INSERT INTO public.purchase_order_items (po_id) VALUES (79)`, ['purchase_order_items', 'purchase_orders']],
    [`INSERT INTO public.goods_receipts (grn_code, po_id) VALUES ('GRN-79', 79)`, ['goods_receipts']],
    [`INSERT INTO public.delivery_note_items (dn_id) VALUES (80)`, ['delivery_note_items', 'delivery_notes']],
    [`INSERT INTO public.rma_ticket_items (rma_id) VALUES (81)`, ['rma_ticket_items', 'rma_tickets']],
  ];
  for (const [text, expected] of lines) {
    assert.deepEqual([...(await signals([text]))].sort(), expected, text);
  }
});

test('a write made by a signed-in caller signals too, and a refused one does not', async () => {
  const admin = await p.user('admin');
  await sleep(50);
  assert.deepEqual(await signals([`INSERT INTO public.quotes (quote_code) VALUES ('BG-W')`], { user: admin }), ['quotes']);
  const sales = await p.user('sales');
  await sleep(50);
  await assert.rejects(signals([`INSERT INTO public.quotes (quote_code, status) VALUES ('BG-X', 'sent')`], { user: sales }));
  await sleep(50);
  assert.deepEqual(heard, []);
});

test('the channel policy lets only active accounts receive on the sync topic', async () => {
  const active = await p.user('sales');
  const locked = await p.user('sales', { active: false });
  await p.sql(`INSERT INTO realtime.messages (topic, event) VALUES ('zarem:sync', 'db_pulse'), ('other', 'x')`);
  // The service sets the topic it checks; rows of other topics stay hidden.
  const receives = async (user, topic) =>
    p.as(user, async (query) => {
      await query(`SELECT set_config('realtime.topic', $1, true)`, [topic]);
      const seen = (await query('SELECT count(*)::int AS n FROM realtime.messages')).rows[0].n;
      const may = (await query('SELECT public.app_may_listen() AS ok')).rows[0].ok;
      return [seen, may];
    });
  assert.deepEqual(await receives(active, 'zarem:sync'), [1, true]);
  assert.deepEqual(await receives(active, 'other'), [0, true]);
  assert.deepEqual(await receives(locked, 'zarem:sync'), [0, false]);
});
