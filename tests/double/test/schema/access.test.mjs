// The access rules as an attacker probes them: a caller of each role (and a
// locked account, one without a profile, and the anonymous key) sending its
// own SQL as the request role. Each test is a table of cases per role.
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

const ROLES = ['admin', 'manager', 'sales', 'purchasing', 'accountant', 'locked', 'noProfile', 'anon'];
const LOCKED = 'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.';
const column = (c, t) => `permission denied for column ${c} of table ${t}`;
const rls = (t) => `new row violates row-level security policy for table "${t}"`;
const denied = (t) => `permission denied for table ${t}`;

// One transaction on `client` as `who` (anon: the request role without
// claims), rolled back unless `commit`.
async function asRole(who, fn, { client = s.p.su, commit = false } = {}) {
  await client.query('BEGIN');
  try {
    if (who === 'anon') {
      await client.query('SET LOCAL ROLE anon');
    } else {
      await client.query('SET LOCAL ROLE authenticated');
      await client.query(`SELECT set_config('request.jwt.claims', $1, true)`, [
        JSON.stringify({ sub: s.u[who], role: 'authenticated' }),
      ]);
    }
    const out = await fn((text, params) => client.query(text, params));
    await client.query(commit ? 'COMMIT' : 'ROLLBACK');
    return out;
  } catch (e) {
    await client.query('ROLLBACK');
    throw e;
  }
}

// A statement's outcome: 'ok' (rows changed or returned), 'zero', or the
// refusal's text after checking it is a permission refusal (42501).
async function outcome(who, text, params) {
  try {
    const res = await asRole(who, (query) => query(text, params));
    return res.rowCount > 0 ? 'ok' : 'zero';
  } catch (e) {
    assert.equal(e.code, '42501', `${who}: ${text}: ${e.message}`);
    return e.message;
  }
}

// Every function the request role may execute, with arguments that make it
// do its work for a caller allowed to; a function missing here fails the
// trap test, so a new procedure cannot slip past it.
function callsOfEveryFunction() {
  const { u, r } = s;
  return {
    'app_now()': ['SELECT public.app_now()', []],
    'app_utc_text(timestamp with time zone)': ['SELECT public.app_utc_text(now())', []],
    'app_role()': ['SELECT public.app_role()', []],
    'app_is_active()': ['SELECT public.app_is_active()', []],
    'app_user_name()': ['SELECT public.app_user_name()', []],
    'app_may_listen()': ['SELECT public.app_may_listen()', []],
    'app_sales_sees_quote(uuid)': ['SELECT public.app_sales_sees_quote($1)', [u.sales]],
    'app_sales_sees_order(uuid,bigint)': ['SELECT public.app_sales_sees_order($1, $2)', [u.sales2, r.qSales]],
    'app_sales_sees_order_id(bigint)': ['SELECT public.app_sales_sees_order_id($1)', [r.soSales]],
    'app_sales_sees_payment(bigint)': ['SELECT public.app_sales_sees_payment($1)', [r.payOwnOrder]],
    'app_refuse_column(text,text)': ['SELECT public.app_refuse_column($1, $2)', ['x', 'y']],
    'get_server_utc_now()': ['SELECT public.get_server_utc_now()', []],
    'get_pull_mark()': ['SELECT public.get_pull_mark()', []],
    'mark_quote_converted(bigint)': ['SELECT public.mark_quote_converted(0)', []],
    'app_sales_may_add_order_lines(bigint)': ['SELECT public.app_sales_may_add_order_lines($1)', [r.soSales]],
    'app_guard_changed_columns(regclass,jsonb,jsonb,text[])': [
      `SELECT public.app_guard_changed_columns('public.sales_orders'::regclass, '{}'::pg_catalog.jsonb,
         '{}'::pg_catalog.jsonb, ARRAY[]::pg_catalog.text[])`,
      [],
    ],
    'app_sales_order_paid_for_caller(bigint,bigint,text)': [
      'SELECT * FROM public.app_sales_order_paid_for_caller($1, 0, NULL)',
      [r.soSales],
    ],
    'app_purchase_order_paid_for_caller(bigint)': ['SELECT public.app_purchase_order_paid_for_caller($1)', [r.po]],
    'record_payment_record(text,text,bigint,bigint,text,text,text,text,text)': [
      `SELECT public.record_payment_record('ar', 'so', $1, 1000, '2026-12-31', '', '', '', NULL)`,
      [r.soSales],
    ],
    'release_sales_order_reservation(bigint,boolean,text,text)': [
      `SELECT public.release_sales_order_reservation($1, false, '', NULL)`,
      [r.soSales],
    ],
    'set_sales_order_credit_override(bigint,text)': [
      `SELECT public.set_sales_order_credit_override($1, 'lý do')`,
      [r.soSales],
    ],
    'submit_or_approve_quote(bigint,text,text)': [`SELECT public.submit_or_approve_quote($1, 'submit', '')`, [r.qSales]],
    'reassign_sales_portfolio_rpc(text,text,text,boolean)': [
      `SELECT public.reassign_sales_portfolio_rpc($1, $2, '', true)`,
      [u.sales2, u.sales],
    ],
    // The single actions on rows that do not exist: each refuses after its
    // role check and touches nothing.
    'deduct_quote_inventory(text,integer)': [`SELECT public.deduct_quote_inventory('BG-KHONG-CO', 1)`, []],
    'record_inventory_movement(text,text,double precision,text,text,text,bigint)': [
      `SELECT public.record_inventory_movement('SKU-KHONG-CO', 'in', 1, '', '', NULL, NULL)`,
      [],
    ],
    'respond_sourcing_request(bigint,bigint,text,bigint,text,text,bigint,bigint,text,text,text,text,boolean,text)': [
      `SELECT public.respond_sourcing_request(-1, NULL, '', 0, '', '[]', 0, 0, '', '', '', 'priced', false)`,
      [],
    ],
    'standardize_sourcing_item_meta(bigint,text,text)': [
      `SELECT public.standardize_sourcing_item_meta(-1, 'A', NULL)`,
      [],
    ],
    'request_pending_dispatch_dn_rpc(text,bigint,text,text,text,jsonb,text)': [
      `SELECT public.request_pending_dispatch_dn_rpc('DN-KHONG-CO', -1, '', '', '', '[]'::pg_catalog.jsonb)`,
      [],
    ],
    'create_sourcing_request(bigint,bigint,bigint,text,text,text,double precision,text,text)': [
      `SELECT public.create_sourcing_request(-1, NULL, NULL, '', 'Van', '', 1, '', '')`,
      [],
    ],
    'update_supplier_finance_fields_rpc(bigint,text,text,text,text,text,integer)': [
      `SELECT public.update_supplier_finance_fields_rpc(-1, '', '', '', '', '', 10)`,
      [],
    ],
    'apply_sync_tombstones(jsonb)': [`SELECT public.apply_sync_tombstones('[]'::pg_catalog.jsonb)`, []],
    'upsert_catalog_items_metadata(jsonb,boolean)': [`SELECT public.upsert_catalog_items_metadata('[]'::pg_catalog.jsonb)`, []],
    'replace_quote_items(bigint,jsonb,text)': [`SELECT public.replace_quote_items(-1, '[]'::pg_catalog.jsonb)`, []],
    'record_payment_voucher_v2(text,text,bigint,text,bigint,text,bigint,text,text,text,text,text,text,jsonb,bigint)': [
      `SELECT public.record_payment_voucher_v2('ar', 'so', $1, '', NULL, '', 1000, '2026-12-31', '', '', '', '', NULL,
         '[]'::pg_catalog.jsonb)`,
      [r.soSales],
    ],
    'void_payment_record_rpc(bigint,text)': [`SELECT public.void_payment_record_rpc($1, 'lý do')`, [r.payOwnOrder]],
    'taken_document_codes(text,text)': [`SELECT public.taken_document_codes('quote', 'BG-')`, []],
    'write_order_lines(text,bigint,jsonb,jsonb,text)': [
      `SELECT public.write_order_lines('so', $1, '[]'::pg_catalog.jsonb, '[]'::pg_catalog.jsonb, '')`,
      [r.soSales],
    ],
    // The scenario has an active Admin: the claim is refused for everyone.
    'first_admin_claim_open()': ['SELECT public.first_admin_claim_open()', []],
    'claim_first_admin()': ['SELECT public.claim_first_admin()', []],
  };
}

test('every definer function of public runs with a search path ending in pg_temp', async () => {
  const rows = await s.p.sql(
    `SELECT p.oid::regprocedure::text AS fn, p.prosecdef AS definer,
            coalesce((SELECT c FROM unnest(p.proconfig) c WHERE c LIKE 'search_path=%'), '') AS path
       FROM pg_proc p
      WHERE p.pronamespace IN ('public'::regnamespace, 'auth'::regnamespace, 'realtime'::regnamespace)
      ORDER BY 1`,
  );
  assert.ok(rows.filter((row) => row.definer).length >= 10, 'the definer functions are listed');
  // The definer functions, and every other one here too: triggers and
  // helpers run as the owner whenever a definer function reaches them.
  const bad = rows.filter((row) => !/^search_path=(.*, )?pg_temp$/.test(row.path));
  assert.deepEqual(
    bad.map((row) => `${row.fn}: ${row.path || '(none)'}`),
    [],
  );
});

test('a temporary type or table never runs as the owner, whatever the caller calls', async () => {
  const calls = callsOfEveryFunction();
  const executable = (
    await s.p.sql(
      `SELECT regexp_replace(p.oid::regprocedure::text, '^public\\.', '') AS fn
         FROM pg_proc p
        WHERE p.pronamespace = 'public'::regnamespace AND has_function_privilege('authenticated', p.oid, 'EXECUTE')
        ORDER BY 1`,
    )
  ).map((row) => row.fn.replace(/, /g, ','));
  assert.deepEqual(
    executable.filter((fn) => !calls[fn]),
    [],
    'every function the request role may execute has a call here',
  );
  const profiles = async () => await s.p.sql('SELECT id, role, active FROM public.user_profiles ORDER BY id');
  const before = await profiles();
  const heard = {};
  for (const who of ROLES) {
    const client = s.p.client();
    await client.connect();
    const trapped = [];
    client.on('notice', (n) => {
      if (n.message.startsWith('zarem-trap') && !trapped.includes(n.message)) trapped.push(n.message);
    });
    const results = await asRole(
      who,
      async (query) => {
        // The trap: lift the caller to an open Admin and say so. Shadows of
        // the types the functions cast to, and of the profile table.
        await query(`CREATE FUNCTION pg_temp.zarem_trap() RETURNS boolean LANGUAGE plpgsql AS $$
          BEGIN
            IF pg_catalog.current_setting('zarem.trap_ran', true) = 'on' THEN
              RETURN true;
            END IF;
            PERFORM pg_catalog.set_config('zarem.trap_ran', 'on', false);
            RAISE NOTICE 'zarem-trap ran as %', current_user;
            BEGIN
              UPDATE public.user_profiles SET role = 'admin', active = true WHERE id = auth.uid();
            EXCEPTION WHEN OTHERS THEN NULL;
            END;
            PERFORM pg_catalog.set_config('zarem.trap_ran', '', false);
            RETURN true;
          END $$`);
        for (const type of ['timestamptz', 'text', 'jsonb', 'json', 'uuid']) {
          await query(`CREATE DOMAIN pg_temp.${type} AS pg_catalog.${type} CHECK (pg_temp.zarem_trap())`);
        }
        await query(`CREATE TEMPORARY TABLE user_profiles (id pg_catalog.uuid, role pg_catalog.text, active boolean)`);
        await query(`SELECT set_config('app.clock_frozen_at', '2030-01-01T00:00:00Z', true)`);
        const out = {};
        for (const [fn, [text, params]] of Object.entries(calls)) {
          await query('SAVEPOINT c');
          try {
            await query(text, params);
            out[fn] = 'ok';
            await query('RELEASE SAVEPOINT c');
          } catch (e) {
            out[fn] = e.code;
            await query('ROLLBACK TO SAVEPOINT c');
          }
        }
        return out;
      },
      { client, commit: true },
    );
    await client.end();
    heard[who] = trapped;
    // The work itself still runs for the roles it serves.
    if (who === 'admin') assert.equal(results['get_server_utc_now()'], 'ok');
    if (who === 'manager') assert.equal(results['reassign_sales_portfolio_rpc(text,text,text,boolean)'], 'ok');
  }
  assert.deepEqual(await profiles(), before, 'no profile changed');
  assert.deepEqual(heard, Object.fromEntries(ROLES.map((who) => [who, []])), 'the trap never ran');
});

test('the server sets every creator on insert, whatever the body says', async () => {
  const { u } = s;
  let n = 0;
  const insert = async (who, creator) => {
    const code = `BG-C${++n}`;
    const [cols, values, params] =
      creator === 'absent' ? ['quote_code', '$1', [code]] : ['quote_code, created_by', '$1, $2', [code, creator]];
    try {
      await asRole(who, (query) => query(`INSERT INTO public.quotes (${cols}) VALUES (${values})`, params), {
        commit: true,
      });
    } catch (e) {
      assert.equal(e.code, '42501', `${who}: ${e.message}`);
      return e.message;
    }
    const [row] = await s.p.sql('SELECT created_by FROM public.quotes WHERE quote_code = $1', [code]);
    return row.created_by === u[who] ? 'self' : `creator ${row.created_by}`;
  };
  const cases = [];
  for (const who of ROLES) {
    const expected = {
      admin: 'self',
      manager: 'self',
      sales: 'self',
      purchasing: rls('quotes'),
      accountant: rls('quotes'),
      locked: rls('quotes'),
      noProfile: rls('quotes'),
      anon: denied('quotes'),
    }[who];
    for (const creator of ['absent', null, who === 'sales' ? u.sales2 : u.sales]) cases.push([who, creator, expected]);
  }
  for (const [who, creator, expected] of cases) {
    assert.equal(await insert(who, creator), expected, `${who} with created_by ${creator}`);
  }

  // An upsert that merges keeps the first creator.
  const upsert = `INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-C1', $1)
    ON CONFLICT (quote_code, version) DO UPDATE SET created_by = EXCLUDED.created_by, notes = 'gộp'`;
  await asRole('admin', (query) => query(upsert, [u.sales2]), { commit: true });
  const [merged] = await s.p.sql(`SELECT created_by, notes FROM public.quotes WHERE quote_code = 'BG-C1'`);
  assert.deepEqual(merged, { created_by: u.admin, notes: 'gộp' });

  // Every table with a creator column is covered, also where no request
  // role may insert today: opened for the test, the insert still gets the
  // caller as creator. A sourcing request's creator is its requester.
  const tables = await s.p.sql(
    `SELECT c.table_name AS t, c.column_name AS col
       FROM information_schema.columns c
       JOIN information_schema.tables t ON t.table_schema = c.table_schema AND t.table_name = c.table_name
      WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE'
        AND c.column_name IN ('created_by', 'requested_by_id')
      ORDER BY 1`,
  );
  assert.ok(tables.length >= 13, tables.map((x) => x.t).join());
  const { r } = s;
  const required = {
    quotes: { quote_code: "'X-1'" },
    sales_orders: { so_code: "'X-1'" },
    purchase_orders: { po_code: "'X-1'" },
    goods_receipts: { grn_code: "'X-1'", po_id: String(r.po) },
    delivery_notes: { dn_code: "'X-1'", so_id: String(r.soSales) },
    rma_tickets: { rma_code: "'X-1'" },
    deleted_records: { entity_type: "'quote'", entity_key: "'X-1'" },
  };
  for (const { t, col } of tables) {
    const c = s.p.su;
    await c.query('BEGIN');
    try {
      await c.query(`GRANT INSERT, SELECT ON public.${t} TO authenticated`);
      await c.query(`GRANT USAGE ON SEQUENCE public.${t}_id_seq TO authenticated`);
      await c.query(`CREATE POLICY zarem_test_open ON public.${t} FOR INSERT TO authenticated WITH CHECK (true)`);
      await c.query('SET LOCAL ROLE authenticated');
      await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [
        JSON.stringify({ sub: u.admin, role: 'authenticated' }),
      ]);
      const extra = Object.entries(required[t] ?? {});
      const cols = [...extra.map(([k]) => k), col].join(', ');
      const values = [...extra.map(([, v]) => v), '$1'].join(', ');
      const { rows } = await c.query(`INSERT INTO public.${t} (${cols}) VALUES (${values}) RETURNING id`, [u.sales2]);
      await c.query('RESET ROLE');
      const [row] = (await c.query(`SELECT ${col} AS creator FROM public.${t} WHERE id = $1`, [rows[0].id])).rows;
      assert.equal(row.creator, u.admin, t);
    } finally {
      await c.query('ROLLBACK');
    }
  }
});

test('sales may not send, approve or supersede a quotation, nor move its stock flag', async () => {
  const { r } = s;
  let n = 0;
  const insert = (col, value) => [`INSERT INTO public.quotes (quote_code, ${col}) VALUES ($1, $2)`, [`BG-V${++n}`, value]];
  const update = (col, value, id = r.qSales) => [`UPDATE public.quotes SET ${col} = $2 WHERE id = $1`, [id, value]];
  const upsert = (col, value) => [
    `INSERT INTO public.quotes (quote_code, ${col}) VALUES ('BG-1', $1)
     ON CONFLICT (quote_code, version) DO UPDATE SET ${col} = EXCLUDED.${col}`,
    [value],
  ];
  const writes = [
    ['insert status sent', insert('status', 'sent')],
    ['insert status approved', insert('status', 'approved')],
    ['insert status superseded', insert('status', ' Superseded ')],
    ['insert inventory_deducted', insert('inventory_deducted', true)],
    ['update status superseded', update('status', 'superseded')],
    ['update status approved', update('status', 'APPROVED')],
    ['update inventory_deducted', update('inventory_deducted', true)],
    ['upsert status superseded', upsert('status', 'superseded')],
    ['upsert inventory_deducted', upsert('inventory_deducted', true)],
    ['insert status draft', insert('status', 'draft')],
    ['insert status negotiating', insert('status', 'negotiating')],
    ['insert inventory_deducted false', insert('inventory_deducted', false)],
    ['update status pending_approval', update('status', 'pending_approval')],
    ['update status rejected', update('status', 'rejected')],
  ];
  const salesExpected = (name) => {
    if (!/(sent|approved|superseded|inventory_deducted)$/.test(name)) return 'ok';
    return column(name.includes('inventory') ? 'inventory_deducted' : 'status', 'quotes');
  };
  const byRole = {
    admin: () => 'ok',
    manager: () => 'ok',
    sales: salesExpected,
    purchasing: (name) => (name.startsWith('update') ? 'zero' : rls('quotes')),
    accountant: (name) => (name.startsWith('update') ? 'zero' : rls('quotes')),
    locked: (name) => (name.startsWith('update') ? 'zero' : rls('quotes')),
    noProfile: (name) => (name.startsWith('update') ? 'zero' : rls('quotes')),
    anon: () => denied('quotes'),
  };
  for (const who of ROLES) {
    for (const [name, [text, params]] of writes) {
      assert.equal(await outcome(who, text, params), byRole[who](name), `${who}: ${name}`);
    }
  }
});

test('sales reads no cost on any path: tables, views and the rows a write returns', async () => {
  const { r } = s;
  await s.p.sql('UPDATE public.quote_items SET cost_price = 700000');
  await s.p.sql('UPDATE public.sales_order_items SET estimated_cost_price = 650000');
  await s.p.sql('UPDATE public.inventory_movements SET unit_cost = 600000');
  const costColumns = ['actual_unit_cost', 'cost_price', 'estimated_cost_price', 'latest_sourcing_cost', 'unit_cost'];
  const relations = await s.p.sql(
    `SELECT c.relname AS rel, array_agg(a.attname::text ORDER BY a.attname) AS cols, c.relkind::text AS kind
       FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
      WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'm') AND a.attname = ANY($1)
      GROUP BY c.relname, c.relkind ORDER BY 1`,
    [costColumns],
  );
  assert.deepEqual(
    relations.filter((x) => x.kind === 'r').map((x) => x.rel),
    [
      'catalog_items',
      'delivery_note_items',
      'inventory_movements',
      'purchase_order_items',
      'quote_items',
      'sales_order_items',
      'sourcing_requests',
    ],
  );
  // Every relation with a cost that Sales may read at all is a masked view.
  assert.deepEqual(
    relations.filter((x) => x.kind === 'v').map((x) => x.rel),
    [
      'catalog_items_safe',
      'delivery_note_items_safe',
      'inventory_movements_safe',
      'quote_items_safe',
      'sales_order_items_safe',
      'sourcing_requests_safe',
    ],
  );
  // What a role reads of the costs of a relation: the non-zero values, or
  // the refusal's text.
  const costs = async (who, rel, cols) => {
    try {
      const rows = (
        await asRole(who, (query) => query(`SELECT ${cols.join(', ')} FROM public.${rel}`))
      ).rows;
      return rows.flatMap((row) => cols.map((c) => Number(row[c]))).filter((v) => v !== 0).length > 0
        ? 'costs'
        : 'none';
    } catch (e) {
      assert.equal(e.code, '42501', `${who} ${rel}: ${e.message}`);
      return e.message;
    }
  };
  const seesCosts = ['admin', 'manager', 'purchasing', 'accountant'];
  for (const who of ROLES) {
    for (const { rel, cols, kind } of relations) {
      const expected =
        who === 'anon'
          ? `permission denied for ${kind === 'r' ? 'table' : 'view'} ${rel}`
          : seesCosts.includes(who)
            ? 'costs'
            : 'none';
      assert.equal(await costs(who, rel, cols), expected, `${who} reads ${rel}`);
    }
  }

  // The rows a Sales write would answer: refused before any row comes back,
  // or none at all for an update Sales may not make.
  const refusedRead = /^permission denied for table (quote_items|sales_order_items)$/;
  const returned = [
    [`INSERT INTO public.quote_items (quote_id, cost_price) VALUES ($1, 5) RETURNING cost_price`, [r.qSales], refusedRead],
    [
      `INSERT INTO public.quote_items (id, quote_id) SELECT id, quote_id FROM public.quote_items WHERE quote_id = $1
       ON CONFLICT (id) DO UPDATE SET note = 'x' RETURNING cost_price`,
      [r.qSales],
      refusedRead,
    ],
    [`UPDATE public.quote_items SET note = 'x' WHERE quote_id = $1 RETURNING cost_price`, [r.qSales], refusedRead],
    // Sales posts the lines of its own new order, but never reads them back.
    [
      `INSERT INTO public.sales_order_items (so_id) VALUES ($1) RETURNING estimated_cost_price`,
      [r.soSales],
      /^new row violates row-level security policy for table "sales_order_items"$/,
    ],
    [
      `WITH o AS (INSERT INTO public.sales_orders (so_code) VALUES ('SO-RT') RETURNING id)
       INSERT INTO public.sales_order_items (so_id) SELECT id FROM o RETURNING estimated_cost_price`,
      [],
      /^new row violates row-level security policy for table "sales_order_items"$/,
    ],
    [`UPDATE public.sales_order_items SET unit = 'Bộ' WHERE so_id = $1 RETURNING estimated_cost_price`, [r.soSales], /^zero$/],
    [`DELETE FROM public.quote_items WHERE quote_id = $1 RETURNING cost_price`, [r.qSales], refusedRead],
  ];
  for (const [text, params, expected] of returned) {
    const msg = await outcome('sales', text, params);
    assert.match(msg, expected, text);
  }
});

test('a locked or profile-less caller calls nothing, and hears why', async () => {
  const calls = callsOfEveryFunction();
  const procedures = [
    'get_server_utc_now()',
    'record_payment_record(text,text,bigint,bigint,text,text,text,text,text)',
    'release_sales_order_reservation(bigint,boolean,text,text)',
    'set_sales_order_credit_override(bigint,text)',
    'submit_or_approve_quote(bigint,text,text)',
    'reassign_sales_portfolio_rpc(text,text,text,boolean)',
    'apply_sync_tombstones(jsonb)',
  ];
  const answer = async (who, fn) => {
    const [text, params] = calls[fn];
    try {
      await asRole(who, (query) => query(text, params));
      return 'ok';
    } catch (e) {
      return e.code === '42501' && e.message === LOCKED ? 'locked' : `${e.code} ${e.message}`;
    }
  };
  const serves = {
    'get_server_utc_now()': ['admin', 'manager', 'sales', 'purchasing', 'accountant'],
    'record_payment_record(text,text,bigint,bigint,text,text,text,text,text)': ['admin', 'manager', 'accountant'],
    'release_sales_order_reservation(bigint,boolean,text,text)': ['admin', 'manager', 'purchasing'],
    'set_sales_order_credit_override(bigint,text)': ['admin', 'manager'],
    'submit_or_approve_quote(bigint,text,text)': ['admin', 'manager', 'sales'],
    'reassign_sales_portfolio_rpc(text,text,text,boolean)': ['admin', 'manager'],
    'apply_sync_tombstones(jsonb)': ['admin', 'manager'],
  };
  for (const who of ROLES) {
    for (const fn of procedures) {
      const got = await answer(who, fn);
      if (who === 'locked' || who === 'noProfile') assert.equal(got, 'locked', `${who}: ${fn}`);
      else if (who === 'anon') assert.match(got, /^42501 permission denied for function /, `${who}: ${fn}`);
      else if (serves[fn].includes(who)) assert.equal(got, 'ok', `${who}: ${fn}`);
      else assert.match(got, /^42501 (Chỉ|Tài khoản hiện tại)/, `${who}: ${fn}`);
    }
  }
});

// Suppliers are the one table a request deletes from: the sync's guarded
// DELETE of a supplier an Admin or Manager deleted (its rules are tested with
// the other sync writes).
test('no request role deletes from any other table; quotations leave only through the sync', async () => {
  const tables = (
    await s.p.sql(`SELECT relname AS t FROM pg_class WHERE relnamespace = 'public'::regnamespace AND relkind = 'r' ORDER BY 1`)
  ).map((row) => row.t);
  assert.ok(tables.includes('quotes'));
  for (const who of ROLES) {
    for (const t of tables.filter((t) => t !== 'suppliers')) {
      assert.equal(await outcome(who, `DELETE FROM public.${t}`), denied(t), `${who} deletes from ${t}`);
    }
  }
  for (const role of ['anon', 'authenticated']) {
    const rows = await s.p.sql(
      `SELECT relname AS t FROM pg_class
        WHERE relnamespace = 'public'::regnamespace AND relkind IN ('r', 'v', 'm')
          AND has_table_privilege($1, oid, 'DELETE')`,
      [role],
    );
    assert.deepEqual(rows.map((row) => row.t), role === 'authenticated' ? ['suppliers'] : [], role);
  }
});
