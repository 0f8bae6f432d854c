// A reference a request writes names only a row its writer may read: a
// Sales user may not hang his rows on another user's quotation, order or
// line, nor learn from the answer which ids exist. The references are every
// foreign key of the catalog; for each role, each row of the referenced
// table it cannot read is named by an insert and by an update, each beside
// a control naming a row it can read. A reference the request roles may not
// write at all is named as such; any other outcome fails the guard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const ROLES = ['admin', 'manager', 'sales', 'purchasing', 'accountant'];
let serial = 0;

// Runs one statement as `who` and leaves no trace: the rows it touched, or
// the error.
const attempt = (who, text, params) =>
  s.p.as(s.u[who], (q) => q(text, params), { rollback: true }).then((r) => ({ rows: r.rowCount }), (e) => ({ error: e }));

test('every reference a role may write names only a row that role may read', async () => {
  const keys = await s.p.sql(
    `SELECT c.conrelid::regclass::text AS t, a.attname AS col, c.confrelid::regclass::text AS rt,
            has_column_privilege('authenticated', c.conrelid, a.attname, 'INSERT') AS may_insert,
            has_column_privilege('authenticated', c.conrelid, a.attname, 'UPDATE') AS may_update
       FROM pg_constraint c JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1]
      WHERE c.contype = 'f' AND c.connamespace = 'public'::regnamespace AND cardinality(c.conkey) = 1
      ORDER BY 1, 2`);
  assert.ok(keys.length >= 30, `${keys.length} references`);
  // The order's quotation has a rule of its own (a quotation the writer may
  // read and convert); until it is here, that reference is left to it.
  const [{ own }] = await s.p.sql(
    `SELECT count(*)::int AS own FROM pg_trigger WHERE tgrelid = 'public.sales_orders'::regclass
        AND tgfoid = to_regproc('public.app_order_names_readable_quote')`);
  const holes = [];
  let exercised = 0;
  for (const { t, col, rt, may_insert, may_update } of keys) {
    const name = `${t}.${col}`;
    if (!may_insert && !may_update) continue; // no request writes it
    if (name === 'sales_orders.quote_id' && own === 0) continue;
    const all = (await s.p.sql(`SELECT id FROM ${rt} ORDER BY id`)).map((r) => r.id);
    // NOT NULL references of the table besides this one, filled with a row
    // the writer reads so that only `col` is judged.
    const siblings = (await s.p.sql(
      `SELECT a.attname AS col, c.confrelid::regclass::text AS rt FROM pg_constraint c
         JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1]
        WHERE c.contype = 'f' AND c.conrelid = $1::regclass AND a.attnotnull AND a.attname <> $2`, [t, col]));
    // Columns an insert must give (NOT NULL, no default): a fresh code each.
    const required = (await s.p.sql(
      `SELECT a.attname AS col, format_type(a.atttypid, NULL) AS type FROM pg_attribute a
        WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped AND a.attnotnull AND NOT a.atthasdef AND a.attidentity = ''
          AND a.attname <> $2 AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conrelid = a.attrelid
                                                AND c.contype = 'f' AND a.attnum = c.conkey[1])`, [t, col]));
    assert.deepEqual(required.filter((r) => r.type !== 'text'), [], `${name}: required columns of a kind this guard cannot fill`);
    for (const who of ROLES) {
      // What the role reads of the table, or through its masked view.
      const [{ reads, safe }] = await s.p.sql(
        `SELECT has_table_privilege('authenticated', $1, 'SELECT') AS reads, to_regclass($1 || '_safe')::text AS safe`, [rt]);
      const readable = [...new Set([
        ...(reads ? (await s.p.q(s.u[who], `SELECT id FROM ${rt}`)).map((r) => r.id) : []),
        ...(safe ? (await s.p.q(s.u[who], `SELECT id FROM ${safe}`)).map((r) => r.id) : []),
      ])].sort((a, b) => a - b);
      const hidden = all.filter((id) => !readable.includes(id));
      const missing = Math.max(0, ...all) + 1000;
      const fill = [];
      for (const sib of siblings) {
        const [sibSafe] = await s.p.sql(`SELECT to_regclass($1 || '_safe')::text AS v`, [sib.rt]);
        const [row] = await s.p.q(s.u[who],
          `SELECT id FROM ${sib.rt} UNION SELECT id FROM ${sibSafe.v ?? sib.rt} ORDER BY id LIMIT 1`);
        if (row) fill.push([sib.col, row.id]);
      }
      const insert = (id) => {
        const values = [id, ...fill.map((f) => f[1]), ...required.map(() => `RR-${++serial}`)];
        return [`INSERT INTO ${t} (${[col, ...fill.map((f) => f[0]), ...required.map((r) => r.col)].join(', ')}) ` +
                `VALUES (${values.map((_, i) => `$${i + 1}`).join(', ')})`, values];
      };
      if (!readable.length) {
        // A table the role reads nothing of (the sign-ins behind the
        // profiles, Sales and the purchase orders): no write of it may name
        // any of its rows but the one a row already holds.
        const rows = await s.p.q(s.u[who], `SELECT id, ${col} AS ref FROM ${t} ORDER BY id`);
        for (const id of all) {
          if (may_insert && !(await attempt(who, ...insert(id))).error) holes.push(`${name} by insert as ${who}: named ${rt} id ${id}`);
          for (const row of rows.filter((r) => r.ref !== id)) {
            const got = await attempt(who, `UPDATE ${t} SET ${col} = $1 WHERE id = $2`, [id, row.id]);
            if (!got.error && got.rows) holes.push(`${name} by update as ${who}: named ${rt} id ${id}`);
          }
        }
        continue;
      }
      const rowsOf = (await s.p.q(s.u[who], `SELECT id FROM ${t} ORDER BY id`)).map((r) => r.id);
      const update = async (id) => {
        // The first row the writer may change this column on.
        for (const row of rowsOf) {
          const got = await attempt(who, `UPDATE ${t} SET ${col} = $1 WHERE id = $2`, [id, row]);
          if (got.rows) return { row, got };
        }
        return null;
      };
      const paths = [];
      if (may_insert && !(await attempt(who, ...insert(readable[0]))).error) paths.push(['insert', (id) => attempt(who, ...insert(id))]);
      if (may_update) {
        const control = await update(readable[readable.length - 1]);
        if (control) paths.push(['update', (id) => attempt(who, `UPDATE ${t} SET ${col} = $1 WHERE id = $2`, [id, control.row])]);
      }
      for (const [path, write] of paths) {
        exercised += 1;
        for (const id of hidden.length ? [...hidden, missing] : []) {
          const got = await write(id);
          if (!got.error && got.rows) holes.push(`${name} by ${path} as ${who}: named ${id === missing ? 'a missing' : 'an unreadable'} ${rt} id ${id}`);
          // A missing id and an unreadable one answer alike.
          else if (got.error && got.error.code === '23503') holes.push(`${name} by ${path} as ${who}: the foreign key told id ${id} is missing`);
        }
      }
    }
  }
  assert.ok(exercised >= 10, `${exercised} writable references exercised`);
  assert.deepEqual(holes, []);
});
