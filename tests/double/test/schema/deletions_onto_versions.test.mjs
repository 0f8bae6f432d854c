// A deletion carries the version it was made on: it removes its row only
// while the row still stands on that version, and one that gave way to a
// later save is neither done nor recorded but answered. A deletion without a
// version (an earlier program's) keeps the rule of its deletion time. The
// cases are tests/cases/deletion_versions.json, which the program's own
// suite runs through two installations too.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const TABLE = JSON.parse(readFileSync(new URL('../../../cases/deletion_versions.json', import.meta.url), 'utf8'));

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];

// Writes a row's updated_at as given, past the server's stamp.
async function stamp(table, id, at) {
  await s.p.sql(`SELECT set_config('app.keep_client_timestamps', 'on', false)`);
  try {
    await s.p.sql(`UPDATE public.${table} SET updated_at = $2 WHERE id = $1`, [id, at]);
  } finally {
    await s.p.sql(`SELECT set_config('app.keep_client_timestamps', '', false)`);
  }
}

// Every kind of row a tombstone removes: a fresh row of it, the key its
// tombstone names it by and the name the answer gives it.
let made = 0;
const KINDS = {
  customer: async () => {
    const name = `Khách xóa ${++made}`;
    const { id } = await one(`INSERT INTO public.customers (name) VALUES ($1) RETURNING id`, [name]);
    return { table: 'customers', id, key: `cloud:${id}`, name };
  },
  supplier: async () => {
    const name = `NCC xóa ${++made}`;
    const { id } = await one(`INSERT INTO public.suppliers (name) VALUES ($1) RETURNING id`, [name]);
    return { table: 'suppliers', id, key: `cloud:${id}`, name };
  },
  catalog: async () => {
    const sku = `XV-${++made}`;
    const { id } = await one(`INSERT INTO public.catalog_items (sku, name) VALUES ($1, 'Vật tư') RETURNING id`, [sku]);
    return { table: 'catalog_items', id, key: sku.toLowerCase(), name: sku };
  },
  quote: async () => {
    const code = `BG-XV-${++made}`;
    const { id } = await one(`INSERT INTO public.quotes (quote_code, version) VALUES ($1, 1) RETURNING id`, [code]);
    return { table: 'quotes', id, key: `${code}:1`, name: code };
  },
};

// The kinds the procedure itself names, read from its source: a kind added
// there and not here fails this test until it is given its row.
async function kindsOfTheProcedure() {
  const { src } = await one(`SELECT p.prosrc AS src FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                              WHERE n.nspname = 'public' AND p.proname = 'app_apply_sync_tombstones_body'`);
  const kinds = new Set();
  for (const m of src.matchAll(/v_type\s*=\s*'([a-z_]+)'/g)) kinds.add(m[1]);
  for (const m of src.matchAll(/v_type\s+IN\s*\(([^)]*)\)/g))
    for (const k of m[1].matchAll(/'([a-z_]+)'/g)) kinds.add(k[1]);
  return [...kinds].sort();
}

const BASE = '2026-01-10T00:00:00Z';
const LATER = '2026-01-20T00:00:00Z';
// A deletion time after or before the row's last save (LATER when another
// user saved it, else BASE).
const DELETED = { after: '2026-12-01T00:00:00Z', before: '2026-01-01T00:00:00Z' };
const VERSIONS = ['current', 'older', 'unreadable', 'none'];

test('every kind the procedure removes is judged by the version its deletion names', async () => {
  const kinds = await kindsOfTheProcedure();
  assert.ok(kinds.length > 0, 'no kind found in the procedure');
  for (const kind of kinds) assert.ok(kind in KINDS, `a kind the test does not know: ${kind}`);
  const wrong = [];
  for (const kind of kinds) {
    for (const c of TABLE.cases) {
      assert.ok(VERSIONS.includes(c.version), `${c.name}: a version the test does not know: ${c.version}`);
      const times = c.deleted === 'either' ? ['after', 'before'] : [c.deleted];
      for (const when of times) {
        assert.ok(when in DELETED, `${c.name}: a deletion time the test does not know: ${when}`);
        const label = `${kind}, ${c.name}, deleted ${when}`;
        const row = await KINDS[kind]();
        await stamp(row.table, row.id, BASE);
        const current = (await one(`SELECT to_json(updated_at) #>> '{}' AS at FROM public.${row.table} WHERE id = $1`,
                                   [row.id])).at;
        // "older": another user saves the row after the version deleted.
        if (c.version === 'older') await stamp(row.table, row.id, LATER);
        if (c.gone) await s.p.sql(`DELETE FROM public.${row.table} WHERE id = $1`, [row.id]);
        const tombstone = { entity_type: kind, entity_key: row.key, deleted_at: DELETED[when] };
        if (c.version === 'older' && when === 'before') tombstone.deleted_at = '2026-01-15T00:00:00Z';
        if (c.version === 'current' || c.version === 'older') tombstone.base_updated_at = current;
        if (c.version === 'unreadable') tombstone.base_updated_at = 'hôm qua';
        const answer = (await s.p.q(s.u.manager, `SELECT public.apply_sync_tombstones($1::jsonb) AS a`,
                                    [JSON.stringify([tombstone])]))[0].a;

        const left = Number((await one(`SELECT count(*) AS n FROM public.${row.table} WHERE id = $1`, [row.id])).n);
        const recorded = Number((await one(`SELECT count(*) AS n FROM public.deleted_records
                                             WHERE entity_type = $1 AND entity_key = $2`, [kind, row.key])).n);
        // The procedure leaves a supplier of an earlier build to its own DELETE.
        const removed = c.removed && !(c.by_own_delete && kind === 'supplier');
        if ((left === 0) !== removed) wrong.push(`${label}: removed ${left === 0}, expected ${removed}`);
        if ((recorded === 1) !== c.recorded) wrong.push(`${label}: recorded ${recorded === 1}, expected ${c.recorded}`);
        const expected = c.told ? [{ entity_type: kind, entity_key: row.key, name: row.name }] : [];
        try {
          assert.deepEqual(answer, { recorded: c.recorded ? 1 : 0, kept: expected });
        } catch {
          wrong.push(`${label}: answer ${JSON.stringify(answer)}`);
        }
      }
    }
  }
  assert.deepEqual(wrong, []);
});

test('a batch removes what stands on its version and answers each deletion that gave way', async () => {
  const a = await KINDS.customer();
  const b = await KINDS.quote();
  for (const r of [a, b]) await stamp(r.table, r.id, BASE);
  const at = async (r) => (await one(`SELECT to_json(updated_at) #>> '{}' AS at FROM public.${r.table} WHERE id = $1`,
                                     [r.id])).at;
  const list = [
    { entity_type: 'customer', entity_key: a.key, deleted_at: '2026-01-01T00:00:00Z', base_updated_at: await at(a) },
    { entity_type: 'quote', entity_key: b.key, deleted_at: '2026-12-01T00:00:00Z', base_updated_at: await at(b) },
  ];
  await stamp('quotes', b.id, LATER);
  const answer = (await s.p.q(s.u.admin, `SELECT public.apply_sync_tombstones($1::jsonb) AS a`,
                              [JSON.stringify(list)]))[0].a;
  assert.deepEqual(answer, { recorded: 1, kept: [{ entity_type: 'quote', entity_key: b.key, name: b.name }] });
  assert.equal(Number((await one(`SELECT count(*) AS n FROM public.customers WHERE id = $1`, [a.id])).n), 0);
  assert.equal(Number((await one(`SELECT count(*) AS n FROM public.quotes WHERE id = $1`, [b.id])).n), 1);
});
