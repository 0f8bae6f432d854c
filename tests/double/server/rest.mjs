// The REST subset the program uses, translated to SQL run as the caller.
// Every identifier from the request is checked against the resource's own
// columns before it is written into SQL text (and quoted even then); every
// value is a bound parameter. PostgreSQL builds the JSON, and its text is
// passed through as it is, so 64-bit integers and key order stay exact.
import { HttpError, pgError, readParams, parsePrefer } from './query.mjs';

const ident = (name) => `"${name.replaceAll('"', '""')}"`;

export async function resourceOf(project, name) {
  if (project.resources.has(name)) return project.resources.get(name);
  const { rows } = await project.pool.query(
    `SELECT c.relkind, a.attname, a.attnum
       FROM pg_class c
       JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = 'public'
       LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
      WHERE c.relname = $1 AND c.relkind IN ('r', 'v', 'p')
      ORDER BY a.attnum`,
    [name],
  );
  if (!rows.length) return null;
  const keys = await project.pool.query(
    `SELECT a.attname FROM pg_index i
       JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)
      WHERE i.indrelid = ('public.' || quote_ident($1))::regclass AND i.indisprimary`,
    [name],
  );
  const res = {
    name,
    view: rows[0].relkind === 'v',
    columns: rows.map((r) => r.attname),
    primaryKey: keys.rows.map((r) => r.attname),
  };
  project.resources.set(name, res);
  return res;
}

function checkColumn(res, column) {
  if (!res.columns.includes(column)) {
    throw pgError(400, '42703', `column ${res.name}.${column} does not exist`);
  }
  return ident(column);
}

function whereClause(res, filters, params, alias) {
  const parts = filters.map((f) => {
    const col = `${alias}.${checkColumn(res, f.column)}`;
    if (f.is) return `${col} IS ${f.is.toUpperCase()}`;
    if (f.in) {
      params.push(f.in);
      return `${col} = ANY ($${params.length})`;
    }
    params.push(f.value);
    return `${col} ${f.sql} $${params.length}`;
  });
  return parts.length ? ` WHERE ${parts.join(' AND ')}` : '';
}

function selectList(res, select, alias) {
  if (!select) return `${alias}.*`;
  return select.map((c) => `${alias}.${checkColumn(res, c)}`).join(', ');
}

function orderClause(res, order, alias) {
  if (!order.length) return '';
  return ` ORDER BY ${order.map((o) => `${alias}.${checkColumn(res, o.column)} ${o.direction}${o.nulls}`).join(', ')}`;
}

// The rows of a body: one object or an array of objects, each key a column.
function bodyRows(res, body, strictKeys) {
  const rows = Array.isArray(body) ? body : [body];
  if (!rows.every((r) => r && typeof r === 'object' && !Array.isArray(r))) {
    throw pgError(400, 'PGRST102', 'All object keys must match');
  }
  for (const row of rows) for (const k of Object.keys(row)) checkColumn(res, k);
  if (strictKeys && rows.length > 1) {
    const first = Object.keys(rows[0]).sort().join(',');
    if (rows.some((r) => Object.keys(r).sort().join(',') !== first)) {
      throw pgError(400, 'PGRST102', 'All object keys must match');
    }
  }
  return rows;
}

export async function handleTable(ctx, res, method) {
  const params = readParams(ctx.query);
  const prefer = parsePrefer(ctx.headers.prefer);
  if (res.view && method !== 'GET') {
    throw pgError(405, '42809', `cannot ${method === 'POST' ? 'insert into' : 'change'} view "${res.name}"`);
  }
  const table = `public.${ident(res.name)}`;

  if (method === 'GET') {
    const values = [];
    const where = whereClause(res, params.filters, values, 't');
    let sql = `SELECT ${selectList(res, params.select, 't')} FROM ${table} AS t${where}${orderClause(res, params.order, 't')}`;
    if (params.limit !== null) sql += ` LIMIT ${params.limit}`;
    if (params.offset !== null) sql += ` OFFSET ${params.offset}`;
    const text = await ctx.run(`SELECT coalesce(json_agg(r), '[]')::text AS body FROM (${sql}) AS r`, values);
    return { status: 200, body: text };
  }

  if (method === 'POST') {
    const rows = bodyRows(res, ctx.json(), ctx.project.config.strict_bulk_keys);
    // An upsert needs a resolution; on_conflict names the key it meets on.
    const conflict = prefer.resolution
      ? (params.onConflict ?? res.primaryKey).map((c) => checkColumn(res, c))
      : null;
    const returning = selectList(res, params.select, 'w');
    const out = [];
    // The body's own text goes to PostgreSQL, so numbers keep every digit,
    // and is parsed there once: an array is one statement over all its
    // rows (jsonb_populate_recordset), as the hosted REST layer inserts it.
    // Rows whose keys differ take the defaults of the keys they lack: each
    // run of rows with alike keys is a statement of its own, in order.
    const raw = ctx.body.toString('utf8');
    const isArray = Array.isArray(ctx.json());
    const runs = [];
    for (const [i, row] of rows.entries()) {
      const keys = Object.keys(row).join(',');
      const last = runs[runs.length - 1];
      if (last && last.keys === keys && keys !== '') last.to = i;
      else runs.push({ keys, cols: Object.keys(row).map(ident), from: i, to: i });
    }
    const whole = runs.length === 1;
    for (const run of runs) {
      const { cols } = run;
      const source = !isArray
        ? `jsonb_populate_record(NULL::${table}, $1::jsonb) AS r`
        : whole
          ? `jsonb_populate_recordset(NULL::${table}, $1::jsonb) WITH ORDINALITY AS r`
          : `jsonb_populate_recordset(NULL::${table}, (SELECT jsonb_agg(e.v ORDER BY e.o) FROM jsonb_array_elements($1::jsonb) ` +
            `WITH ORDINALITY AS e (v, o) WHERE e.o BETWEEN ${run.from + 1} AND ${run.to + 1})) WITH ORDINALITY AS r`;
      let sql = cols.length
        ? `INSERT INTO ${table} AS t (${cols.join(', ')}) SELECT ${cols.map((c) => `r.${c}`).join(', ')} FROM ${source}` +
          (isArray ? ' ORDER BY r.ordinality' : '')
        : `INSERT INTO ${table} AS t DEFAULT VALUES`;
      if (conflict && prefer.resolution === 'ignore-duplicates') {
        sql += ` ON CONFLICT (${conflict.join(', ')}) DO NOTHING`;
      } else if (conflict && prefer.resolution === 'merge-duplicates') {
        const set = cols.filter((c) => !conflict.includes(c)).map((c) => `${c} = EXCLUDED.${c}`);
        sql += set.length
          ? ` ON CONFLICT (${conflict.join(', ')}) DO UPDATE SET ${set.join(', ')}`
          : ` ON CONFLICT (${conflict.join(', ')}) DO NOTHING`;
      }
      // DEFAULT VALUES is one row: a run of empty objects is a row each.
      const times = cols.length ? 1 : run.to - run.from + 1;
      for (let k = 0; k < times; ++k) {
        // As PostgREST: without return=representation nothing is read back,
        // so a role that may insert rows it may not read is not refused.
        if (prefer.return !== 'representation') {
          await ctx.run(`WITH w AS (${sql}) SELECT NULL::text AS body`, cols.length ? [raw] : []);
          continue;
        }
        const text = await ctx.run(
          `WITH w AS (${sql} RETURNING t.*) SELECT string_agg(row_to_json(x)::text, ',') AS body FROM (SELECT ${returning} FROM w AS w) AS x`,
          cols.length ? [raw] : [],
        );
        if (text !== null) out.push(text);
      }
    }
    if (prefer.return === 'representation') return { status: 201, body: `[${out.join(',')}]` };
    return { status: 201, body: '' };
  }

  if (method === 'PATCH' || method === 'DELETE') {
    const values = [];
    let sql;
    if (method === 'PATCH') {
      const body = ctx.json();
      if (!body || typeof body !== 'object' || Array.isArray(body)) {
        throw pgError(400, 'PGRST102', 'A PATCH body is one JSON object');
      }
      const cols = Object.keys(body).map((k) => checkColumn(res, k));
      if (!cols.length) return { status: 204, body: '' };
      values.push(ctx.body.toString('utf8'));
      const where = whereClause(res, params.filters, values, 't');
      sql = `UPDATE ${table} AS t SET ${cols.map((c) => `${c} = r.${c}`).join(', ')} FROM jsonb_populate_record(NULL::${table}, $1::jsonb) AS r${where} RETURNING t.*`;
    } else {
      const where = whereClause(res, params.filters, values, 't');
      sql = `DELETE FROM ${table} AS t${where} RETURNING t.*`;
    }
    const text = await ctx.run(
      `WITH w AS (${sql}) SELECT coalesce(json_agg(x), '[]')::text AS body FROM (SELECT ${selectList(res, params.select, 'w')} FROM w AS w) AS x`,
      values,
    );
    if (prefer.return === 'representation') return { status: 200, body: text };
    return { status: 204, body: '' };
  }
  throw new HttpError(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${method}` });
}

// The public functions of one name, as PostgREST's schema cache holds them.
// Read once per project and name, before the caller's transaction takes its
// connection: a lookup that waited for a second connection of the pool while
// every connection was held by a call waiting for the same would answer
// nothing, ever.
export async function functionsOf(project, name) {
  const key = `rpc:${name}`;
  if (project.resources.has(key)) return project.resources.get(key);
  const { rows } = await project.pool.query(
    `SELECT p.proargnames AS names,
            array(SELECT format_type(t, NULL) FROM unnest(p.proargtypes::oid[]) AS t) AS types,
            p.proretset AS set, p.prorettype = 'void'::regtype AS void
       FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace AND n.nspname = 'public'
      WHERE p.proname = $1`,
    [name],
  );
  project.resources.set(key, rows);
  return rows;
}

// POST /rest/v1/rpc/{name} with one object of named arguments; `rows` are
// the candidates functionsOf found.
export async function handleRpc(ctx, name, rows) {
  const body = ctx.body.length ? ctx.json() : {};
  if (!body || typeof body !== 'object' || Array.isArray(body)) {
    throw pgError(400, 'PGRST102', 'The arguments of a procedure are one JSON object');
  }
  const keys = Object.keys(body);
  const fn = rows.find((r) => keys.every((k) => (r.names ?? []).includes(k)));
  if (!fn) {
    throw pgError(
      404,
      'PGRST202',
      `Could not find the function public.${name}(${keys.join(', ')}) in the schema cache`,
    );
  }
  // Each argument is read by PostgreSQL from the body's own text and cast to
  // the parameter's type, so 64-bit numbers arrive exact.
  const arg = (k) => {
    const type = fn.types[fn.names.indexOf(k)];
    const lit = `'${k.replaceAll("'", "''")}'`;
    if (type === 'jsonb') return `($1::jsonb -> ${lit})`;
    if (type === 'json') return `($1::jsonb -> ${lit})::json`;
    return `($1::jsonb ->> ${lit})::${type}`;
  };
  const values = keys.length ? [ctx.body.toString('utf8')] : [];
  const call = `public.${ident(name)}(${keys.map((k) => `${ident(k)} => ${arg(k)}`).join(', ')})`;
  if (fn.void) {
    await ctx.run(`SELECT ${call}::text AS body`, values);
    return { status: 204, body: '' };
  }
  const sql = fn.set
    ? `SELECT coalesce(json_agg(r), '[]')::text AS body FROM ${call} AS r`
    : `SELECT to_json(${call})::text AS body`;
  const text = await ctx.run(sql, values);
  return { status: 200, body: text ?? 'null' };
}

// PostgreSQL's own refusal as the hosted REST layer answers it.
export function mapPgError(e, signedIn) {
  const body = { code: e.code, details: e.detail ?? null, hint: e.hint ?? null, message: e.message };
  const code = String(e.code ?? '');
  let status = 500;
  if (code === '42501') status = signedIn ? 403 : 401;
  else if (code === '23505' || code === '23503') status = 409;
  else if (code === 'P0001' || code.startsWith('22') || code.startsWith('23') || code === '42703') status = 400;
  else if (code === '42883') status = 404;
  else if (code === '42809') status = 405;
  return new HttpError(status, body);
}
