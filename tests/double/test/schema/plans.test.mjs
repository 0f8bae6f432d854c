// Row security asks for the caller's role once per statement, not once per
// row: a page of a large table costs what its rows cost.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Project } from '../support/pg_fixture.mjs';

let p;
let u;
before(async () => {
  p = await Project.create();
  u = {};
  for (const role of ['admin', 'manager', 'sales', 'purchasing', 'accountant']) u[role] = await p.user(role);
  await p.sql(
    `INSERT INTO public.customers (name, phone) SELECT 'KH ' || g, '09' || g FROM generate_series(1, 2000) g`,
  );
});
after(async () => {
  await p.drop();
});

// The zero-argument helpers whose answer holds for a whole statement.
const perRowCall =
  /(?<!SELECT )(public\.app_role\(\)|public\.app_is_active\(\)|public\.app_user_name\(\)|public\.app_may_listen\(\)|auth\.uid\(\)|auth\.role\(\))/;

const policies = async () =>
  p.sql(`
    SELECT n.nspname || '.' || c.relname || ' ' || pol.polname AS name,
           pg_get_expr(pol.polqual, pol.polrelid) AS qual,
           pg_get_expr(pol.polwithcheck, pol.polrelid) AS with_check
    FROM pg_policy pol
    JOIN pg_class c ON c.oid = pol.polrelid
    JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname IN ('public', 'realtime', 'storage')
    ORDER BY 1`);

test('no policy calls a statement-wide helper once per row', async () => {
  await p.sql(`SET search_path = pg_catalog, pg_temp`);
  try {
    const all = await policies();
    assert.ok(all.length > 20, 'the policies are read');
    const perRow = all.filter((x) => perRowCall.test(x.qual ?? '') || perRowCall.test(x.with_check ?? ''));
    assert.deepEqual(
      perRow.map((x) => x.name),
      [],
      'a file that makes policies ends with: DO $$ BEGIN PERFORM public.app_hoist_policy_calls(); END $$;',
    );
  } finally {
    await p.sql(`RESET search_path`);
  }
});

const countCalls = `SELECT coalesce(sum(calls), 0)::int AS n FROM pg_stat_xact_user_functions
                    WHERE schemaname = 'public' AND funcname = 'app_role'`;

// Runs one page as the caller with function calls counted; the rows and
// how many times app_role() ran.
const countedPage = async (userId, text) => {
  const c = p.su;
  await c.query('BEGIN');
  try {
    await c.query(`SET LOCAL track_functions = 'all'`);
    // Counts not yet reported from earlier statements of this session show
    // here too, so only the difference counts.
    const before = await c.query(countCalls);
    await c.query('SET LOCAL ROLE authenticated');
    await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [
      JSON.stringify({ sub: userId, role: 'authenticated' }),
    ]);
    const rows = (await c.query(text)).rows;
    await c.query('RESET ROLE');
    const calls = await c.query(countCalls);
    return { rows: rows.length, calls: calls.rows[0].n - before.rows[0].n };
  } finally {
    await c.query('ROLLBACK');
  }
};

test('a page of 500 customers asks for the role a fixed number of times, whoever reads it', async () => {
  for (const role of ['admin', 'manager', 'sales', 'purchasing', 'accountant']) {
    const page = await countedPage(u[role], 'SELECT * FROM public.customers ORDER BY id LIMIT 500 OFFSET 1000');
    assert.equal(page.rows, 500, role);
    // Paging sorts all 2,000 rows first, so a per-row call ran 4,000 times.
    assert.ok(page.calls <= 8, `${role}: app_role() ran ${page.calls} times`);
  }
});

test('the rewrite is idempotent, lifts a later per-row policy, and is no request', async () => {
  assert.deepEqual(await p.sql('SELECT public.app_hoist_policy_calls() AS n'), [{ n: 0 }]);

  await p.sql(`CREATE TABLE public.zarem_plan_probe (id bigint PRIMARY KEY, owner uuid)`);
  await p.sql(`ALTER TABLE public.zarem_plan_probe ENABLE ROW LEVEL SECURITY`);
  await p.sql(`CREATE POLICY probe_read ON public.zarem_plan_probe FOR SELECT TO authenticated
               USING (public.app_role() = 'admin' OR owner = auth.uid())`);
  await p.sql(`GRANT SELECT ON public.zarem_plan_probe TO authenticated`);
  await p.sql(`INSERT INTO public.zarem_plan_probe VALUES (1, NULL), (2, $1)`, [u.sales]);
  assert.deepEqual(await p.sql('SELECT public.app_hoist_policy_calls() AS n'), [{ n: 1 }]);

  const [lifted] = (await policies()).filter((x) => x.name === 'public.zarem_plan_probe probe_read');
  assert.ok(!perRowCall.test(lifted.qual), lifted.qual);
  // What the policy allows is unchanged.
  assert.deepEqual((await p.q(u.admin, 'SELECT id FROM public.zarem_plan_probe ORDER BY id')).map((r) => r.id), [
    1,
    2,
  ]);
  assert.deepEqual((await p.q(u.sales, 'SELECT id FROM public.zarem_plan_probe ORDER BY id')).map((r) => r.id), [
    2,
  ]);

  for (const role of ['admin', 'sales']) {
    const e = await p.fails(u[role], 'SELECT public.app_hoist_policy_calls()');
    assert.equal(e.code, '42501', role);
  }
});
