// What one request may cost: each list procedure at its cap answers within
// two seconds here, a text longer than its column needs is refused on its
// table, and the request roles carry statement time-outs.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';
import { CAPS, workloads, timed } from '../support/procedure_load.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

test('each list procedure at its cap does its work within two seconds', async () => {
  for (const name of Object.keys(CAPS)) {
    const w = workloads(s, CAPS[name]).find((x) => x.name === name);
    await w.setup();
    const ms = await timed(s, w.who, w.call());
    assert.ok(ms <= 2000, `${name} with ${CAPS[name]} elements: ${ms.toFixed(0)} ms`);
  }
});

test('a text longer than its column needs is refused on the table, whoever writes it', async () => {
  const line = 'x'.repeat(32767);
  const long = 'x'.repeat(1048576);
  const cases = [
    { text: `UPDATE public.customers SET name = $1 WHERE id = ${s.r.customer}`, fits: line, over: `${line}x` },
    { text: `UPDATE public.customers SET note = $1 WHERE id = ${s.r.customer}`, fits: long, over: `${long}x` },
    { text: `UPDATE public.quote_items SET note = $1 WHERE quote_id = ${s.r.qSales}`, fits: long, over: `${long}x` },
    { text: `UPDATE public.catalog_items SET description = $1 WHERE id = ${s.r.item}`, fits: long, over: `${long}x` },
    { text: `UPDATE public.catalog_items SET custom_fields = $1::jsonb WHERE id = ${s.r.item}`,
      fits: JSON.stringify({ a: 'x'.repeat(1000) }), over: JSON.stringify({ a: long }) },
    { text: `UPDATE public.sales_orders SET so_code = $1 WHERE id = ${s.r.soSales}`, fits: `SO-${'1'.repeat(100)}`, over: `${line}x` },
  ];
  const outcome = async (text, value) => {
    await s.p.su.query('BEGIN');
    try {
      await s.p.su.query(text, [value]);
      return 'ok';
    } catch (e) {
      return e.code;
    } finally {
      await s.p.su.query('ROLLBACK');
    }
  };
  for (const c of cases) {
    assert.equal(await outcome(c.text, c.fits), 'ok', c.text);
    assert.equal(await outcome(c.text, c.over), '23514', c.text);
  }
  // Through a procedure as well: a quotation line's note.
  const refused = await s.p
    .as(s.u.manager, (q) => q('SELECT public.replace_quote_items($1, $2::jsonb)', [s.r.qSales, JSON.stringify([{ item_name: 'A', note: `${long}x` }])]), { rollback: true })
    .then(() => 'ok', (e) => e.code);
  assert.equal(refused, '23514');
});

test('the request roles carry statement time-outs', async () => {
  const rows = await s.p.sql(
    `SELECT r.rolname AS role, s.setconfig AS config FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole
      WHERE r.rolname IN ('anon', 'authenticated') ORDER BY 1`,
  );
  assert.deepEqual(
    rows.map((r) => [r.role, r.config.filter((c) => c.startsWith('statement_timeout='))]),
    [
      ['anon', ['statement_timeout=3s']],
      ['authenticated', ['statement_timeout=8s']],
    ],
  );
});
