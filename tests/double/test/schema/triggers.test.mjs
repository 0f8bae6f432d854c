// Profiles for new accounts, server stamps, parent touch, kept creators.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { Project } from '../support/pg_fixture.mjs';

let p;
beforeEach(async () => {
  p = await Project.create();
});
afterEach(async () => {
  await p.drop();
});

test('a new account gets a locked Sales profile named from its sign-up data', async () => {
  const cases = [
    [{ full_name: '  Trần Thị Hoa ' }, 'Trần Thị Hoa'],
    [{}, ''],
    [{ other: 1 }, ''],
  ];
  for (const [meta, name] of cases) {
    const id = randomUUID();
    await p.sql(`INSERT INTO auth.users (id, email, raw_user_meta_data) VALUES ($1, $2, $3)`, [
      id,
      `${id}@example.test`,
      meta,
    ]);
    const [row] = await p.sql('SELECT email, full_name, phone, role, active FROM public.user_profiles WHERE id = $1', [
      id,
    ]);
    assert.deepEqual(row, { email: `${id}@example.test`, full_name: name, phone: '', role: 'sales', active: false });
  }
});

test('the server stamps every write with its own clock', async () => {
  const admin = await p.user('admin');
  const frozen = '2031-05-06T07:08:09.123456Z';
  const [row] = await p.as(admin, async (query) => {
    await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [frozen]);
    return (
      await query(
        `INSERT INTO public.quotes (quote_code, created_at, updated_at)
         VALUES ('BG-T', '2000-01-01Z', '2000-01-01Z') RETURNING created_at, updated_at`,
      )
    ).rows;
  });
  assert.equal(row.created_at.toISOString(), '2031-05-06T07:08:09.123Z');
  assert.equal(row.updated_at.toISOString(), '2031-05-06T07:08:09.123Z');

  // An update moves updated_at; created_at keeps its first value whatever the client sends.
  const later = '2031-06-01T00:00:00Z';
  const [after] = await p.as(admin, async (query) => {
    await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [later]);
    return (
      await query(
        `UPDATE public.quotes SET notes = 'x', created_at = '1999-01-01Z', updated_at = '1999-01-01Z'
         WHERE quote_code = 'BG-T' RETURNING created_at, updated_at`,
      )
    ).rows;
  });
  assert.equal(after.created_at.toISOString(), '2031-05-06T07:08:09.123Z');
  assert.equal(after.updated_at.toISOString(), '2031-06-01T00:00:00.000Z');
});

test('the clock offset shifts app_now and the server time procedure', async () => {
  const admin = await p.user('admin');
  const [row] = await p.as(admin, async (query) => {
    await query(`SELECT set_config('app.clock_offset_ms', '86400000', true)`);
    return (await query(`SELECT public.app_now() - now() AS shift, public.get_server_utc_now() AS t`)).rows;
  });
  assert.equal(row.shift.days, 1);
  assert.match(row.t, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
});

test('the hook setting keeps the client stamps for fixtures', async () => {
  await p.su.query('BEGIN');
  await p.su.query(`SELECT set_config('app.keep_client_timestamps', 'on', true)`);
  await p.su.query(`INSERT INTO public.customers (name, updated_at) VALUES ('A', '2001-02-03T04:05:06Z')`);
  await p.su.query('COMMIT');
  const [row] = await p.sql(`SELECT updated_at FROM public.customers`);
  assert.equal(row.updated_at.toISOString(), '2001-02-03T04:05:06.000Z');
});

test('writing a line touches its document', async () => {
  const quote = (await p.sql(`INSERT INTO public.quotes (quote_code) VALUES ('BG-1') RETURNING id`))[0].id;
  const so = (await p.sql(`INSERT INTO public.sales_orders (so_code) VALUES ('SO-1') RETURNING id`))[0].id;
  const pay = (await p.sql(`INSERT INTO public.payment_records (direction) VALUES ('ar') RETURNING id`))[0].id;
  const po = (await p.sql(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-1') RETURNING id`))[0].id;
  const dn = (await p.sql(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-1', $1) RETURNING id`, [so]))[0]
    .id;
  const rma = (await p.sql(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-1') RETURNING id`))[0].id;
  const cases = [
    ['purchase_orders', po, `INSERT INTO public.purchase_order_items (po_id, item_name) VALUES ($1, 'x')`],
    ['purchase_orders', po, `UPDATE public.purchase_order_items SET received_qty = 1 WHERE po_id = $1`],
    ['delivery_notes', dn, `INSERT INTO public.delivery_note_items (dn_id, item_name) VALUES ($1, 'x')`],
    ['delivery_notes', dn, `UPDATE public.delivery_note_items SET returned_qty = 1 WHERE dn_id = $1`],
    ['rma_tickets', rma, `INSERT INTO public.rma_ticket_items (rma_id, item_name) VALUES ($1, 'x')`],
    ['rma_tickets', rma, `DELETE FROM public.rma_ticket_items WHERE rma_id = $1`],
    ['quotes', quote, `INSERT INTO public.quote_items (quote_id, item_name) VALUES ($1, 'x')`],
    ['quotes', quote, `UPDATE public.quote_items SET note = 'y' WHERE quote_id = $1`],
    ['quotes', quote, `DELETE FROM public.quote_items WHERE quote_id = $1`],
    ['sales_orders', so, `INSERT INTO public.sales_order_items (so_id, item_name) VALUES ($1, 'x')`],
    ['sales_orders', so, `DELETE FROM public.sales_order_items WHERE so_id = $1`],
    ['payment_records', pay, `INSERT INTO public.payment_allocations (payment_id) VALUES ($1)`],
  ];
  let day = 1;
  for (const [parent, id, text] of cases) {
    const at = `2032-01-${String(++day).padStart(2, '0')}T00:00:00Z`;
    await p.su.query('BEGIN');
    await p.su.query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [at]);
    await p.su.query(text, [id]);
    await p.su.query('COMMIT');
    const [row] = await p.sql(`SELECT updated_at FROM public.${parent} WHERE id = $1`, [id]);
    assert.equal(row.updated_at.toISOString(), new Date(at).toISOString(), text);
  }
});

test('a merging upsert keeps the creator of the row', async () => {
  const sales = await p.user('sales');
  const manager = await p.user('manager');
  await p.q(sales, `INSERT INTO public.quotes (quote_code, notes) VALUES ('BG-9', 'một')`);
  const [row] = await p.q(
    manager,
    `INSERT INTO public.quotes (quote_code, version, notes, created_by) VALUES ('BG-9', 1, 'hai', $1)
     ON CONFLICT (quote_code, version) DO UPDATE SET notes = EXCLUDED.notes, created_by = EXCLUDED.created_by
     RETURNING notes, created_by`,
    [manager],
  );
  assert.deepEqual(row, { notes: 'hai', created_by: sales });
});

test('the later tables carry the server stamps too, and keep their creators', async () => {
  const sales = await p.user('sales');
  const so = (await p.sql(`INSERT INTO public.sales_orders (so_code) VALUES ('SO-1') RETURNING id`))[0].id;
  const po = (await p.sql(`INSERT INTO public.purchase_orders (po_code) VALUES ('PO-1') RETURNING id`))[0].id;
  const dn = (await p.sql(`INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-1', $1) RETURNING id`, [so]))[0]
    .id;
  const rma = (await p.sql(`INSERT INTO public.rma_tickets (rma_code) VALUES ('RMA-1') RETURNING id`))[0].id;
  const cases = [
    ['suppliers', 'name', `'x'`],
    ['sourcing_requests', 'item_name', `'x'`],
    ['purchase_order_items', 'po_id', po],
    ['goods_receipts', 'grn_code, po_id', `'GRN-1', ${po}`],
    ['delivery_notes', 'dn_code, so_id', `'DN-2', ${so}`],
    ['delivery_note_items', 'dn_id', dn],
    ['rma_tickets', 'rma_code', `'RMA-2'`],
    ['rma_ticket_items', 'rma_id', rma],
    ['deleted_records', 'entity_type, entity_key', `'quote', 'BG-1|1'`],
  ];
  const frozen = '2033-02-03T04:05:06Z';
  for (const [table, cols, values] of cases) {
    await p.su.query('BEGIN');
    await p.su.query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [frozen]);
    const [row] = (
      await p.su.query(
        `INSERT INTO public.${table} (${cols}, created_at, updated_at) VALUES (${values}, '2000-01-01Z', '2000-01-01Z')
         RETURNING created_at, updated_at`,
      )
    ).rows;
    await p.su.query('COMMIT');
    assert.equal(row.created_at.toISOString(), new Date(frozen).toISOString(), table);
    assert.equal(row.updated_at.toISOString(), new Date(frozen).toISOString(), table);
  }

  // The creator (a request's requester) stays through an update that names another.
  const creators = [
    ['suppliers', 'created_by'],
    ['sourcing_requests', 'requested_by_id'],
    ['goods_receipts', 'created_by'],
    ['delivery_notes', 'created_by'],
    ['rma_tickets', 'created_by'],
    ['deleted_records', 'created_by'],
  ];
  for (const [table, col] of creators) {
    await p.sql(`UPDATE public.${table} SET ${col} = $1`, [sales]);
    const rows = await p.sql(`SELECT ${col} AS creator FROM public.${table}`);
    assert.ok(rows.length > 0, table);
    for (const row of rows) assert.equal(row.creator, null, table);
  }
});
