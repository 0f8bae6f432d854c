// Every status a quotation can be moved to, by every role and path, from
// every status, with and without a live order, against the table the
// program's own rule is tested on (tests/cases/quote_status_moves.json).
// The paths are read from the catalog: every table a request may write
// that reaches a quotation's row and every procedure that updates one. A
// path this file cannot classify as a move, or as a write that leaves the
// status, fails it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const table = JSON.parse(readFileSync(new URL('../../../cases/quote_status_moves.json', import.meta.url), 'utf8'));

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];
let serial = 0;
const next = () => ++serial;

function allowed(role, path, from, to, live) {
  if (from === to) return true;
  if (live && table.closed_by_live_order.includes(from)) return false;
  return table.moves.some((m) => m.path === path && m.roles.includes(role) && m.from.includes(from) && m.to.includes(to));
}

// A Sales user's quotation in status `from`, its one line within the
// pricing policy; with `live`, a confirmed order stands on it (on the
// approved version of its code when it is itself superseded).
async function quotation(from, live) {
  const code = `BG-MV-${next()}`;
  const { id } = await one(`INSERT INTO public.quotes (quote_code, status, created_by) VALUES ($1, $2, $3) RETURNING id`,
    [code, from, s.u.sales]);
  await s.p.sql(`INSERT INTO public.quote_items (quote_id, item_name, quantity, unit_price, cost_price, line_total)
                 VALUES ($1, 'Máy nén khí', 1, 1000000, 700000, 1000000)`, [id]);
  if (live) {
    let on = id;
    if (from === 'superseded') {
      ({ id: on } = await one(`INSERT INTO public.quotes (quote_code, version, status, created_by) VALUES ($1, 2, 'approved', $2) RETURNING id`,
        [code, s.u.sales]));
    }
    await s.p.sql(`INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ($1, $2, 'confirmed')`, [`SO-${code}`, on]);
  }
  return { id, code };
}

const attempt = (who, text, params) => s.p.q(s.u[who], text, params).then(() => 'ok', (e) => `${e.code} ${e.message}`);

// How each path asks for a move to `to`, and the one target each procedure
// action aims at.
const PATHS = {
  edit: { to: null, run: (who, q, to) => attempt(who, `UPDATE public.quotes SET status = $2 WHERE id = $1`, [q.id, to]) },
  submit: { to: 'sent', run: (who, q) => attempt(who, `SELECT public.submit_or_approve_quote($1, 'submit', '')`, [q.id]) },
  approve: { to: 'sent', run: (who, q) => attempt(who, `SELECT public.submit_or_approve_quote($1, 'approve', '')`, [q.id]) },
  reject: { to: 'rejected', run: (who, q) => attempt(who, `SELECT public.submit_or_approve_quote($1, 'reject', 'khách chọn hãng khác')`, [q.id]) },
  return_draft: { to: 'draft', run: (who, q) => attempt(who, `SELECT public.submit_or_approve_quote($1, 'return_draft', '')`, [q.id]) },
  convert: {
    to: 'approved',
    run: async (who, q) => {
      const made = await attempt(who, `INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ($1, $2, 'confirmed')`, [`SO-${q.code}-C`, q.id]);
      const marked = await attempt(who, `SELECT public.mark_quote_converted($1)`, [q.id]);
      return `${made} / ${marked}`;
    },
  },
};

// The paths of the catalog that may write a quotation's row, and which of
// the table's paths each is.
const MOVES = {
  'table quotes': ['edit'],
  'table sales_orders': ['convert'],
  'submit_or_approve_quote(bigint,text,text)': ['submit', 'approve', 'reject', 'return_draft'],
  'mark_quote_converted(bigint)': ['convert'],
};
// Writes of a quotation's row that leave its status, each run below on
// every status to show it.
const KEEPS_STATUS = {
  'replace_quote_items(bigint,jsonb,text)': ['manager', (q) => [`SELECT public.replace_quote_items($1, '[{"item_name":"Van","quantity":2}]'::jsonb)`, [q.id]]],
  'deduct_quote_inventory(text,integer)': ['purchasing', (q) => [`SELECT public.deduct_quote_inventory($1, 1)`, [q.code]]],
  'reassign_sales_portfolio_rpc(text,text,text,boolean)': ['admin', () => [`SELECT public.reassign_sales_portfolio_rpc($1, $2, '', true)`, [s.u.sales, s.u.sales]]],
  'apply_sync_tombstones(jsonb)': ['admin', (q) => [`SELECT public.apply_sync_tombstones($1::jsonb)`,
    [JSON.stringify([{ entity_type: 'quote', entity_key: `${q.code}:1`, deleted_at: '2020-01-01T00:00:00Z' }])]]],
};

test('every path that may write a quotation is a move of the table or keeps the status', async () => {
  const found = await s.p.sql(
    `WITH RECURSIVE f AS (SELECT p.proname::text AS name, string_agg(p.prosrc, E'\\n') AS src FROM pg_proc p
                           JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' GROUP BY p.proname),
     start AS (SELECT p.oid::regprocedure::text AS path, p.proname::text AS name FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                WHERE n.nspname = 'public' AND p.provolatile = 'v' AND has_function_privilege('authenticated', p.oid, 'EXECUTE')
               UNION ALL
               SELECT 'table ' || c.relname, pr.proname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                 JOIN pg_trigger t ON t.tgrelid = c.oid AND NOT t.tgisinternal JOIN pg_proc pr ON pr.oid = t.tgfoid
                WHERE n.nspname = 'public' AND c.relkind = 'r'
                  AND (has_table_privilege('authenticated', c.oid, 'INSERT') OR has_table_privilege('authenticated', c.oid, 'UPDATE'))),
     walk AS (SELECT st.path, st.name FROM start st
              UNION
              SELECT w.path, m[1] FROM walk w JOIN f ON f.name = w.name,
                     LATERAL regexp_matches(f.src, 'public\\.(\\w+)\\s*\\(', 'g') AS m)
     SELECT DISTINCT w.path FROM walk w JOIN f ON f.name = w.name
      WHERE f.src ~* '(UPDATE|DELETE FROM)\\s+public\\.quotes\\M'
     UNION SELECT 'table quotes' ORDER BY 1`);
  const paths = found.map((r) => r.path.replace(/^public\./, ''));
  const unnamed = paths.filter((p) => !(p in MOVES) && !(p in KEEPS_STATUS));
  assert.deepEqual(unnamed, [], 'paths writing a quotation that this table does not classify');
  const gone = [...Object.keys(MOVES), ...Object.keys(KEEPS_STATUS)].filter((p) => !paths.includes(p));
  assert.deepEqual(gone, [], 'paths named here that no longer write a quotation');
  for (const kinds of Object.values(MOVES)) for (const k of kinds) assert.ok(k in PATHS, k);
  assert.deepEqual(Object.keys(PATHS).sort(), [...table.paths].sort(), 'the table’s paths');
});

test('each procedure action aims at one status, and the table moves it to no other', () => {
  for (const m of table.moves) {
    if (PATHS[m.path].to) assert.deepEqual(m.to, [PATHS[m.path].to], `${m.path} of ${m.roles}`);
  }
});

test('every role, path, status, target and live order as the table says', async () => {
  const wrong = [];
  let tried = 0;
  for (const role of table.roles) {
    for (const [path, how] of Object.entries(PATHS)) {
      for (const from of table.statuses) {
        for (const to of how.to ? [how.to] : table.statuses) {
          if (to === from) continue;
          for (const live of [false, true]) {
            const q = await quotation(from, live);
            const said = await how.run(role, q, to);
            const { status } = await one(`SELECT status FROM public.quotes WHERE id = $1`, [q.id]);
            const expected = allowed(role, path, from, to, live) ? to : from;
            ++tried;
            if (status !== expected) {
              wrong.push(`${role} ${path} ${from}→${to}${live ? ' with a live order' : ''}: stored ${status}, table says ${expected} (${said})`);
            }
          }
        }
      }
    }
  }
  assert.ok(tried > 900, `${tried} moves`);
  assert.deepEqual(wrong, []);
});

test('the writes that keep the status keep it, from every status, with and without a live order', async () => {
  const wrong = [];
  for (const [path, [who, call]] of Object.entries(KEEPS_STATUS)) {
    for (const from of table.statuses) {
      for (const live of [false, true]) {
        const q = await quotation(from, live);
        const [text, params] = call(q);
        const said = await attempt(who, text, params);
        const { status } = await one(`SELECT status FROM public.quotes WHERE id = $1`, [q.id]);
        if (status !== from) wrong.push(`${path} on ${from}${live ? ' with a live order' : ''}: stored ${status} (${said})`);
      }
    }
  }
  assert.deepEqual(wrong, []);
});
