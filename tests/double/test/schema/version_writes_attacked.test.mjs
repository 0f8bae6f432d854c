// The procedures that write onto a version (deletions, the catalog batch, a
// quotation's lines, the sourcing stamps, an order's lines, the stock take)
// attacked argument by argument, as every role. The procedures come from the
// files that made them and their arguments from pg_proc, and the keys of the
// list elements each reads from its own source (and its helpers'), so a
// procedure, an argument or a key added later is attacked too; one whose
// kind the tables below do not know fails the test.
//
// Each call is judged three ways:
// * a refusal is ours: an SQLSTATE the procedures raise on purpose with a
//   Vietnamese message, never the engine's English (a cast, a range, a
//   constraint's own text) that would reach the user as it stands;
// * a refusal writes nothing: every table reads the same after it;
// * an accepted call writes only what its role may: the rows it changed are
//   those the procedure serves, a role that may not write changed nothing,
//   Sales changed only its own rows and no cost it sent was kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const SQL_DIR = new URL('../../../../backend/sql/', import.meta.url);
// The files whose procedures are attacked.
const FILES = ['402_', '403_', '405_', '407_', '408_'];

const ROLES = ['admin', 'manager', 'sales', 'purchasing', 'accountant', 'locked', 'noProfile'];
// Codes the procedures and table guards raise on purpose.
const OWN_CODES = new Set(['P0001', '42501', '22023', '22007', '23514', '23505']);
const VIETNAMESE = /[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]/i;
const ENGINE_TEXT = /\b(relation|violates|syntax|out of range|function|column|operator|invalid input|null value)\b/i;
const LONG = 'x'.repeat(100000);
// JSON's null, as the REST layer hands a list argument sent as null (SQL's
// NULL is the argument left out of a call that names it).
const JSON_NULL = Symbol('JSON null');
// A cost figure Sales sends; no column of a row Sales changed may hold it.
const COST_MARK = 4242424;

// The kinds of the top-level arguments, by name.
const ARGS = {
  p_tombstones: 'list',
  p_items: 'list',
  p_patches: 'list',
  p_posts: 'list',
  p_report: 'flag',
  p_quote_id: 'id',
  p_quote_item_id: 'id',
  p_catalog_item_id: 'id',
  p_request_id: 'id',
  p_order_id: 'id',
  p_base_updated_at: 'stamp',
  p_needed_by: 'stamp',
  p_kind: 'kind',
  p_quote_code: 'code',
  p_version: 'count',
  p_sku: 'text',
  p_unit: 'text',
  p_item_name: 'text',
  p_public_note: 'text',
  p_requested_qty: 'qty',
};
// The kinds of the keys a list element carries, by name.
const KEY_KINDS = [
  [/^(id|catalog_item_id|preferred_supplier_id|sales_order_item_id|so_id|po_id|quote_id)$/, 'ref'],
  [/(^|_)(qty|quantity)$/, 'qty'],
  [/(price|cost|line_total)$/, 'money'],
  [/_percent$/, 'pct'],
  [/(_at|_until)$/, 'stamp'],
  [/^(serial_tracked)$/, 'flag'],
  [/^(custom_fields)$/, 'object'],
  [/^(sort_order|position|line)$/, 'count'],
  [/^entity_type$/, 'entity'],
  [/^entity_key$/, 'entity_key'],
  [/^(sku|name|category|unit|bin_location|description|image_hash|item_name|note|sourcing_status)$/, 'text'],
];
const keyKind = (key) => (KEY_KINDS.find(([re]) => re.test(key)) ?? [null, null])[1];

// The version a write is sent onto. Absent, null or blank it is none (a
// build of before, which writes as it did); any other value is not the
// version the row stands on (the valid call's is the only one), and the
// write must then leave everything as it was, whether it reads as a time
// or not.
const VERSION_ARG = 'p_base_updated_at';
const VERSION_KEY = 'base_updated_at';
// A text that is not a time is no version at all: its refusal must not
// tell the user another user saved the row ("…_version_moved").
const readsAsTime = (v) =>
  typeof v === 'string' &&
  /^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ Tt][0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,9})?)?)? ?([Zz]|[+-][0-9]{2}(:?[0-9]{2})?)?$/.test(v.trim()) &&
  !Number.isNaN(Date.parse(v.trim().replace(' ', 'T')));
const noVersion = (v) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');

// Who may write through each procedure at all.
const WRITERS = {
  apply_sync_tombstones: ['admin', 'manager'],
  upsert_catalog_items_metadata: ['admin', 'manager', 'purchasing'],
  replace_quote_items: ['admin', 'manager', 'sales'],
  standardize_sourcing_item_meta: ['admin', 'manager', 'purchasing'],
  create_sourcing_request: ['admin', 'manager', 'sales', 'purchasing'],
  write_order_lines: ['admin', 'manager', 'purchasing'],
  deduct_quote_inventory: ['admin', 'manager', 'purchasing'],
};
// The tables each procedure may change (with what its triggers keep).
const WRITES = {
  apply_sync_tombstones: ['customers', 'suppliers', 'catalog_items', 'quotes', 'quote_items', 'deleted_records',
    'quote_offer_changes', 'sourcing_requests'],
  upsert_catalog_items_metadata: ['catalog_items'],
  replace_quote_items: ['quotes', 'quote_items', 'quote_offer_changes'],
  standardize_sourcing_item_meta: ['sourcing_requests'],
  create_sourcing_request: ['sourcing_requests'],
  write_order_lines: ['sales_orders', 'sales_order_items', 'purchase_orders', 'purchase_order_items', 'catalog_items'],
  deduct_quote_inventory: ['quotes', 'catalog_items', 'inventory_movements'],
};

let s;
let snapshotSql;
let keyOf;
const one = async (text, params) => (await s.p.sql(text, params))[0];
const version = async (table, id) =>
  (await one(`SELECT public.app_utc_text(updated_at) AS t FROM public.${table} WHERE id = $1`, [id])).t;

before(async () => {
  s = await scenario();
  const tables = await s.p.sql(
    `SELECT c.relname AS t, EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'id'
                                      AND NOT a.attisdropped) AS has_id
       FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
      WHERE n.nspname = 'public' AND c.relkind = 'r' ORDER BY 1`,
  );
  keyOf = new Map(tables.map(({ t, has_id: hasId }) => [t, hasId ? 'x.id::text' : 'md5(x::text)']));
  snapshotSql = tables
    .map(({ t, has_id: hasId }) =>
      `SELECT '${t}' AS t, ${hasId ? 'x.id::text' : 'md5(x::text)'} AS k, md5(x::text) AS h FROM public.${t} x`)
    .join(' UNION ALL ');
});
after(async () => {
  await s?.p.drop();
});

// Every row of every table, by table and id.
// (hashes only: the rows a call changed are read afterwards, in its
// transaction).
const snapshotOf = (rows) => new Map(rows.map((r) => [`${r.t}#${r.k}`, r]));
const changed = (before, after) => {
  const out = [];
  for (const [k, r] of after) if (before.get(k)?.h !== r.h) out.push({ t: r.t, k: r.k, row: null, was: null });
  for (const [k, r] of before) if (!after.has(k)) out.push({ t: r.t, k: r.k, row: null, was: wasRow(k, r.h), gone: true });
  return out;
};
// The rows as every call finds them (each call is rolled back), read once
// and again only when a table no longer reads as they do.
let rowsBefore = new Map();
const wasRow = (k, h) => (rowsBefore.get(k)?.h === h ? rowsBefore.get(k).row : null);
async function keepRowsBefore(c, before) {
  if ([...before].every(([k, r]) => rowsBefore.get(k)?.h === r.h)) return;
  const rows = (await c.query(snapshotSql.replaceAll(' AS h FROM', ' AS h, to_jsonb(x) AS row FROM'))).rows;
  rowsBefore = new Map(rows.map((r) => [`${r.t}#${r.k}`, r]));
}

// The procedures of the files, from their text, and their arguments and
// rights from pg_proc.
function proceduresOfFiles() {
  const names = new Set();
  for (const f of readdirSync(SQL_DIR).filter((n) => FILES.some((p) => n.startsWith(p))).sort()) {
    const text = readFileSync(new URL(f, SQL_DIR), 'utf8');
    for (const m of text.matchAll(/CREATE\s+(?:OR\s+REPLACE\s+)?FUNCTION\s+public\.([a-z0-9_]+)/gi)) names.add(m[1]);
  }
  return [...names].sort();
}

// The keys a procedure reads from its list elements: from its own source
// and the helpers it calls, four calls deep.
async function elementKeys(name) {
  const seen = new Set();
  const keys = new Set();
  let wave = [name];
  for (let depth = 0; depth < 5 && wave.length; depth++) {
    const next = [];
    const rows = await s.p.sql(`SELECT p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                                 WHERE n.nspname = 'public' AND p.proname = ANY ($1)`, [wave]);
    wave.forEach((w) => seen.add(w));
    for (const { prosrc } of rows) {
      for (const m of prosrc.matchAll(/(?:->>?|\?)\s*'([a-z_]+)'/g)) keys.add(m[1]);
      // A record filled from an element: the columns read from it.
      if (/jsonb_populate_record/.test(prosrc)) for (const m of prosrc.matchAll(/\br\.([a-z_]+)/g)) keys.add(m[1]);
      for (const m of prosrc.matchAll(/public\.(app_[a-z0-9_]+)\s*\(/g)) if (!seen.has(m[1])) next.push(m[1]);
    }
    wave = [...new Set(next)];
  }
  return [...keys].sort();
}

// A valid call of each procedure as `who`: its arguments, and which
// argument is the list whose first element the key attacks change.
async function bases(name, who) {
  const { r } = s;
  const own = who === 'sales';
  switch (name) {
    case 'apply_sync_tombstones':
      return [{ p_tombstones: [{ entity_type: 'customer', entity_key: `cloud:${r.customer}`, deleted_at: '2027-01-04T00:00:00Z',
        base_updated_at: await version('customers', r.customer) }] }];
    case 'upsert_catalog_items_metadata':
      return [{ p_items: [{ sku: 'MAY-01', name: 'Máy nén khí', category: '', unit: 'Cái', cost_price: 700000,
        latest_sourcing_cost: 0, sell_price: 1200000, floor_price: 900000, cost_updated_at: '2026-12-01T00:00:00Z',
        stock_qty: 10, min_stock_qty: 1, serial_tracked: false, preferred_supplier_id: r.supplier, bin_location: 'A1',
        custom_fields: {}, description: '', image_hash: '', base_updated_at: await version('catalog_items', r.item) }],
      p_report: true }];
    case 'replace_quote_items':
      return [{ p_quote_id: r.qSales, p_items: [{ sort_order: 0, catalog_item_id: r.item, sku: 'MAY-01',
        item_name: 'Máy nén khí', unit: 'Cái', quantity: 2, unit_price: 1200000, cost_price: own ? 0 : 700000,
        floor_price: 900000, vat_percent: 10, line_total: 2400000, note: '', price_valid_until: '2027-02-01',
        sourcing_status: '', image_hash: '', custom_fields: {} }],
      p_base_updated_at: await version('quotes', r.qSales) }];
    case 'standardize_sourcing_item_meta':
      return [{ p_request_id: r.srOwn, p_sku: 'MAY-01', p_unit: 'Cái' }];
    case 'create_sourcing_request':
      return [{ p_quote_id: r.qSales, p_quote_item_id: null, p_catalog_item_id: r.item, p_sku: 'MAY-01',
        p_item_name: 'Van', p_unit: 'Cái', p_requested_qty: 2, p_needed_by: '2027-02-01', p_public_note: 'gấp' }];
    case 'write_order_lines': {
      const so = (await one('SELECT id FROM public.sales_order_items WHERE so_id = $1 ORDER BY id LIMIT 1', [r.soNobody])).id;
      return [
        { p_kind: 'so', p_order_id: r.soNobody, p_patches: [{ id: so, reserved_qty: 0, delivered_qty: 0, invoiced_qty: 0 }],
          p_posts: [{ sort_order: 1, catalog_item_id: r.item, sku: 'MAY-01', item_name: 'Mới', unit: 'Cái', ordered_qty: 1,
            reserved_qty: 0, delivered_qty: 0, invoiced_qty: 0, unit_price: 1200000, net_unit_price: 1200000,
            estimated_cost_price: 700000, vat_percent: 10, line_total: 1200000 }],
          p_base_updated_at: await version('sales_orders', r.soNobody) },
        { p_kind: 'po', p_order_id: r.po, p_patches: [{ id: r.poItem, ordered_qty: 2, received_qty: 0, rejected_qty: 0,
          unit_cost: 450000, vat_percent: 10, line_total: 900000 }],
          p_posts: [{ sort_order: 1, catalog_item_id: r.item, sales_order_item_id: null, sku: 'MAY-01', item_name: 'Mới',
            unit: 'Cái', ordered_qty: 1, received_qty: 0, rejected_qty: 0, unit_cost: 450000, vat_percent: 10,
            line_total: 450000 }],
          p_base_updated_at: await version('purchase_orders', r.po) },
      ];
    }
    case 'deduct_quote_inventory':
      return [{ p_quote_code: 'BG-1', p_version: 1 }];
    default:
      return null;
  }
}

// Hostile values of each kind.
function argValues(kind) {
  const { r } = s;
  const ids = [null, 0, -1, '9223372036854775807', r.qSales2, r.soSales2, r.po, r.srOther, r.poItem, r.item, r.customer];
  switch (kind) {
    case 'list':
      return [null, JSON_NULL, [], {}, '', 'x', 0, [[]], [1], [null], [{}], { a: 1 }, [{ x: LONG }]];
    case 'flag':
      return [null, true, false];
    case 'id':
      return ids;
    case 'count':
      return [null, 0, -1, 2147483647];
    case 'qty':
      return [null, 0, -1, 'NaN', 'Infinity', '-Infinity', 1e20, 1e308, 1e12 + 1];
    case 'stamp':
      return [null, '', 'abc', '1e20', 'NaN', 'now', 'infinity', 'epoch', '0001-01-01T00:00:00Z',
        '9999-12-31T23:59:59Z', '2027-01-04 10:00:00', '2027-13-45', LONG];
    case 'kind':
      return [null, '', 'SO', ' po ', 'Po', 'quote', 's o', 'so;', LONG];
    case 'code':
      return [null, '', ' BG-1 ', 'bg-1', 'BG-2', 'SO-1', LONG];
    case 'text':
      return [null, '', ' ', 'NaN', '1e20', LONG];
    default:
      return null;
  }
}
function keyValues(kind) {
  const { r } = s;
  const common = [null, [], {}, true, LONG];
  switch (kind) {
    case 'ref':
      return [...common, -1, 0, 'abc', 1e20, '1e20', '9223372036854775808', 1.5, r.qSales2, r.soSales2, r.srOther];
    case 'qty':
      return [...common, -1, 'abc', 'NaN', 'Infinity', 1e20, '1e20', 1e12 + 1, 1e308];
    case 'money':
      return [...common, -1, 'abc', 'NaN', 'Infinity', 1e20, '1e20', 1e12 + 1, 1.5, COST_MARK];
    case 'pct':
      return [...common, -1, 101, 'abc', 'NaN', 1e20];
    case 'stamp':
      return [...common, '', 'abc', 'now', 'infinity', '0001-01-01T00:00:00Z', '9999-12-31T23:59:59Z',
        '2027-01-04 10:00:00', '2027-13-45'];
    case 'flag':
      return [...common, 'abc', 1, 'yes'];
    case 'object':
      return [null, [], 'x', 1, { a: LONG }];
    case 'count':
      return [...common, -1, 'abc', 2147483648, 1.5];
    case 'text':
      return [...common, 1, '', ' '];
    case 'entity':
      return [...common, 1, '', ' CUSTOMER ', 'Supplier', 'catalog', 'quote', 'khác'];
    case 'entity_key':
      return [...common, 1, '', 'cloud:', 'cloud: 1', 'CLOUD:1', 'cloud:-1', 'cloud:1e3', `cloud:${'9'.repeat(19)}`,
        'MAY-01', ' may-01 ', 'BG-1:1', 'BG-1:abc', 'BG-1:99999999999', ':1'];
    default:
      return null;
  }
}

const show = (v) => {
  if (v === JSON_NULL) return 'JSON null';
  const t = JSON.stringify(v) ?? String(v);
  return t.length > 40 ? `${t.slice(0, 37)}…` : t;
};

// One call as `who`: the outcome, judged; the problems found are pushed.
async function attack(proc, who, args, label, problems, { writesNothing = false, notMoved = false } = {}) {
  const names = proc.args.map((a) => a.name);
  const text = `SELECT public.${proc.name}(${proc.args
    .map((a, i) => `${a.name} => $${i + 1}::${a.type}`)
    .join(', ')}) AS r`;
  const params = names.map((n) => {
    const v = args[n];
    if (v === JSON_NULL) return 'null';
    if (v === undefined || v === null) return null;
    if (proc.args.find((a) => a.name === n).type === 'jsonb') return JSON.stringify(v);
    return typeof v === 'object' ? JSON.stringify(v) : v;
  });
  const where = `${proc.name} as ${who}: ${label}`;
  const c = s.p.su;
  let error = null;
  let diff = [];
  // The caller's claims hold only our own account id, so they are written
  // into the statement; each step is one round trip.
  const claims = JSON.stringify({ sub: s.u[who], role: 'authenticated' });
  try {
    const before = snapshotOf((await c.query(`BEGIN; ${snapshotSql}`))[1].rows);
    await keepRowsBefore(c, before);
    await c.query(`SET LOCAL ROLE authenticated; SELECT set_config('request.jwt.claims', '${claims}', true); SAVEPOINT call`);
    try {
      await c.query(text, params);
      // What a commit would check.
      await c.query('SET CONSTRAINTS ALL IMMEDIATE');
    } catch (e) {
      error = e;
      await c.query('ROLLBACK TO SAVEPOINT call');
    }
    diff = changed(before, snapshotOf((await c.query(`RESET ROLE; ${snapshotSql}`))[1].rows));
    for (const d of diff) {
      if (d.gone) continue;
      d.row = (await c.query(`SELECT to_jsonb(x) AS row FROM public.${d.t} x WHERE ${keyOf.get(d.t)} = $1`, [d.k]))
        .rows[0]?.row ?? null;
    }
  } finally {
    await c.query('ROLLBACK');
  }
  if (error) {
    const ours = OWN_CODES.has(error.code) || /^ZR/.test(error.code ?? '');
    // A message is read by a person: a value it quotes is cut short.
    const clear = VIETNAMESE.test(error.message) && !ENGINE_TEXT.test(error.message) && error.message.length <= 500
      && !ENGINE_TEXT.test(`${error.detail ?? ''} ${error.hint ?? ''}`);
    if (!ours || !clear) problems.push(`${where}: refused with ${error.code}: ${error.message.slice(0, 160)}`);
    if (diff.length) problems.push(`${where}: refused but changed ${diff.map((d) => d.t).join(', ')}`);
    if (notMoved && /_version_moved$/.test(error.hint ?? '')) {
      problems.push(`${where}: told that another user saved the row (${error.hint}) when no one did`);
    }
    return 'refused';
  }
  if (writesNothing && diff.length) {
    problems.push(`${where}: not the version the row stands on, yet changed ${[...new Set(diff.map((d) => d.t))].join(', ')}`);
  }
  const bad = diff.filter((d) => !WRITES[proc.name].includes(d.t));
  if (bad.length) problems.push(`${where}: changed ${[...new Set(bad.map((d) => d.t))].join(', ')}`);
  if (diff.length && !WRITERS[proc.name].includes(who)) {
    problems.push(`${where}: a role that may not write changed ${[...new Set(diff.map((d) => d.t))].join(', ')}`);
  }
  if (who === 'sales') {
    for (const d of diff) {
      const row = d.row ?? d.was;
      if (!row) {
        problems.push(`${where}: changed a ${d.t} row it could not be judged by`);
        continue;
      }
      // Whose the row is: its own creator, or its quotation's.
      const own = {
        quotes: () => row.created_by === s.u.sales,
        quote_items: () => row.quote_id === s.r.qSales,
        quote_offer_changes: () => row.quote_id === s.r.qSales,
        sourcing_requests: () => row.requested_by_id === s.u.sales,
      }[d.t];
      if (!own) problems.push(`${where}: Sales changed a ${d.t} row`);
      else if (!own()) problems.push(`${where}: another's ${d.t} row`);
      for (const [k, v] of Object.entries(d.row ?? {})) {
        if (/cost/.test(k) && Number(v) === COST_MARK) problems.push(`${where}: kept the cost Sales sent in ${d.t}.${k}`);
      }
    }
  }
  return 'accepted';
}

test('every procedure of the version writes refuses what it should, clearly, and writes only what its role may', async () => {
  const problems = [];
  const names = proceduresOfFiles();
  assert.ok(names.includes('write_order_lines') && names.includes('apply_sync_tombstones'), names.join(', '));
  const procs = [];
  for (const name of names) {
    const rows = await s.p.sql(
      `SELECT p.oid, has_function_privilege('authenticated', p.oid, 'EXECUTE') AS callable,
              coalesce(p.proargnames, '{}') AS names,
              ARRAY(SELECT format_type(t, NULL) FROM unnest(p.proargtypes) AS t) AS types
         FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' AND p.proname = $1`,
      [name],
    );
    assert.ok(rows.length > 0, `${name}: made in the files but not found`);
    for (const row of rows) {
      if (!row.callable) {
        // A helper: no request reaches it, whoever asks.
        if (!/^app_/.test(name)) problems.push(`${name}: not callable by a request, yet not named as a helper`);
        const text = `SELECT public.${name}(${row.types.map((t) => `NULL::${t}`).join(', ')})`;
        const e = await s.p.fails(s.u.admin, text, []);
        if (e.code !== '42501') problems.push(`${name}: a request calling the helper met ${e.code}: ${e.message}`);
        continue;
      }
      const args = row.types.map((type, i) => ({ name: row.names[i], type }));
      for (const a of args) if (!ARGS[a.name]) problems.push(`${name}: argument ${a.name} (${a.type}) has no kind`);
      if (!WRITERS[name] || !WRITES[name]) problems.push(`${name}: no writers or tables known`);
      procs.push({ name, args });
    }
  }
  assert.deepEqual(problems, [], 'every procedure and argument classified');

  for (const proc of procs) {
    const listArgs = proc.args.filter((a) => ARGS[a.name] === 'list');
    const keys = listArgs.length ? await elementKeys(proc.name) : [];
    const unknown = keys.filter((k) => !keyKind(k));
    assert.deepEqual(unknown, [], `${proc.name}: element keys without a kind`);
    for (const who of ROLES) {
      const variants = await bases(proc.name, who);
      assert.ok(variants, `${proc.name}: no valid call known`);
      for (const base of variants) {
        const tag = base.p_kind ? `[${base.p_kind}] ` : '';
        // The valid call itself: served for a writer, refused for the others.
        const outcome = await attack(proc, who, base, `${tag}valid call`, problems);
        const mayWrite = WRITERS[proc.name].includes(who);
        if (mayWrite && outcome !== 'accepted') problems.push(`${proc.name} as ${who}: ${tag}the valid call was refused`);
        if (!mayWrite && outcome !== 'refused') {
          problems.push(`${proc.name} as ${who}: ${tag}the valid call was served`);
        }
        for (const a of proc.args) {
          for (const v of argValues(ARGS[a.name])) {
            await attack(proc, who, { ...base, [a.name]: v }, `${tag}${a.name} = ${show(v)}`, problems,
              { writesNothing: a.name === VERSION_ARG && !noVersion(v), notMoved: a.name === VERSION_ARG && !readsAsTime(v) });
          }
        }
        // The keys of the elements are the body's to judge: attacked as the
        // roles it serves (the others were refused at its door above).
        if (outcome !== 'accepted') continue;
        for (const a of listArgs) {
          const list = base[a.name];
          if (!Array.isArray(list) || !list.length) continue;
          // Duplicate elements in one call.
          await attack(proc, who, { ...base, [a.name]: [list[0], list[0]] }, `${tag}${a.name} twice the same`, problems,
            { notMoved: true });
          for (const k of keys) {
            const values = keyValues(keyKind(k));
            for (const v of [undefined, ...values]) {
              const el = { ...list[0] };
              if (v === undefined) delete el[k];
              else el[k] = v;
              await attack(proc, who, { ...base, [a.name]: [el, ...list.slice(1)] },
                `${tag}${a.name}[0].${k} = ${v === undefined ? '(absent)' : show(v)}`, problems,
                { writesNothing: k === VERSION_KEY && !noVersion(v), notMoved: k === VERSION_KEY && !readsAsTime(v) });
            }
          }
        }
      }
    }
  }
  assert.equal(problems.length, 0, `${problems.length} problems:\n${problems.slice(0, 150).join('\n')}`);
});
