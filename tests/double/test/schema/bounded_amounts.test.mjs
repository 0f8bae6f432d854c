// Amounts and percentages hold what the program accepts (tests/cases/
// number_bounds.json): whole đồng from 0 to 10^12, a percentage 0 to 100.
// The guards take their cases from the catalog: every numeric column of a
// table, every numeric argument of a procedure a request may call. One the
// table of kinds does not name fails them, so a new column or argument
// cannot go unbounded unnoticed.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const BOUNDS = JSON.parse(readFileSync(new URL('../../../cases/number_bounds.json', import.meta.url), 'utf8'));
const KINDS = BOUNDS.integer_columns;
const MONEY = BOUNDS.money_max;
const BIG = '9223372036854775807';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}

const isKey = (name) => name === 'id' || name.endsWith('_id') || name === 'pull_mark';
const kindOf = (name) => Object.keys(KINDS).find((k) => Array.isArray(KINDS[k]) && KINDS[k].includes(name));
const refused = (v, c, t, low, high) =>
  `22023: Giá trị ${v} của cột ${c} (bảng ${t}) nằm ngoài khoảng cho phép từ ${low} đến ${high}.`;

test('every numeric column is bounded or is a key or a count, and a bounded one refuses beyond its bounds', async () => {
  const columns = await s.p.sql(
    `SELECT c.relname AS t, a.attname AS c, format_type(a.atttypid, NULL) AS type
       FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
      WHERE n.nspname = 'public' AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
        AND a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype, 'numeric'::regtype,
                           'float4'::regtype, 'float8'::regtype)
      ORDER BY 1, 2`,
  );
  const unnamed = [];
  const wrongType = [];
  const named = new Set();
  const doubles = await s.p.sql(
    `SELECT tgrelid::regclass::text AS t, encode(tgargs, 'escape') AS args FROM pg_trigger
      WHERE tgname = 'zarem_01_bounded_quantities'`,
  );
  const quantityColumns = new Set(doubles.flatMap(({ t, args }) => args.split('\\000').filter(Boolean).map((c) => `${t.replace(/^public\./, '')}.${c}`)));
  const bounded = [];
  for (const { t, c, type } of columns) {
    const name = `${t}.${c}`;
    named.add(name);
    if (type === 'double precision' || type === 'real') {
      if (!quantityColumns.has(name)) unnamed.push(`${name} (${type}, no quantity bound)`);
      continue;
    }
    if (isKey(c)) {
      if (type !== 'bigint' && type !== 'integer') wrongType.push(`${name} ${type}`);
      continue;
    }
    const kind = kindOf(name);
    if (!kind) {
      unnamed.push(`${name} (${type})`);
      continue;
    }
    if (kind === 'counts') {
      // A count is bounded by its type: int4, never summed out of a bigint.
      if (type !== 'integer' && type !== 'smallint') wrongType.push(`${name} ${type}`);
      continue;
    }
    bounded.push({ t, c, kind, type });
  }
  assert.deepEqual(unnamed, [], 'numeric columns of no known kind');
  assert.deepEqual(wrongType, [], 'keys and counts of a type that does not bound them');
  for (const kind of Object.keys(KINDS)) {
    if (!Array.isArray(KINDS[kind])) continue;
    for (const name of KINDS[kind]) assert.ok(named.has(name), `${name} (${kind}) is a column`);
  }

  const rowOf = async (table) => (await s.p.sql(`SELECT ctid::text AS at FROM public.${table} LIMIT 1`))[0]?.at;
  const write = async (t, sets, at, values) => {
    await s.p.su.query('BEGIN');
    try {
      await s.p.su.query(`UPDATE public.${t} SET ${sets} WHERE ctid = $${values.length + 1}::tid`, [...values, at]);
      return 'stored';
    } catch (e) {
      return `${e.code}: ${e.message}`;
    } finally {
      await s.p.su.query('ROLLBACK');
    }
  };
  // Exact past 2^53: a sum's bound plus one is no double.
  const edges = {
    money: [[0n, BigInt(MONEY)]],
    percent: [[0n, BigInt(BOUNDS.percent_max)]],
    hours: [[0n, BigInt(BOUNDS.hours_max)]],
    sums: [[0n, BigInt(BOUNDS.sum_max)]],
    // A percent discount, and one in đồng.
    discount: [[0n, BigInt(BOUNDS.percent_max), 'percent'], [0n, BigInt(MONEY), 'amount']],
  };
  for (const { t, c, kind, type } of bounded) {
    const name = `${t}.${c}`;
    // Past the type's own range the type refuses first.
    const far = type === 'bigint' ? BIG : '2147483647';
    const at = (await rowOf(t)) ?? (await s.p.sql(`INSERT INTO public.${t} DEFAULT VALUES RETURNING ctid::text AS at`))[0].at;
    for (const [low, high, discount] of edges[kind]) {
      const sets = discount ? `${c} = $1, discount_type = '${discount}'` : `${c} = $1`;
      const cases = [
        [low, 'stored'],
        [high, 'stored'],
        [high + 1n, refused(high + 1n, c, t, low, high)],
        [low - 1n, refused(low - 1n, c, t, low, high)],
        [far, refused(far, c, t, low, high)],
        [`-${far}`, refused(`-${far}`, c, t, low, high)],
      ];
      for (const [v, expected] of cases) {
        const got = await write(t, sets, at, [String(v)]);
        const label = `${t}.${c} = ${v}${discount ? ` (${discount})` : ''}`;
        if (expected instanceof RegExp) assert.match(got, expected, label);
        else assert.equal(got, expected, label);
      }
    }
    // The check holds the bound without the trigger too (only the top one
    // where a request's value below zero is a rule's to refuse).
    await s.p.su.query('BEGIN');
    try {
      await s.p.su.query(`ALTER TABLE public.${t} DISABLE TRIGGER zarem_89_bounded_amounts`);
      const e = await s.p.su.query(`UPDATE public.${t} SET ${c} = ${BOUNDS.ruled_below_zero[name] ? MONEY + 1 : -1}`).catch((x) => x);
      assert.equal(e.code, '23514', `${t}.${c} check`);
    } finally {
      await s.p.su.query('ROLLBACK');
    }
  }
});

// A bounded argument: the call that gives it one past its bound, as a role
// that may make it; the refusal names the value.
const ARGUMENT_CALLS = {
  'record_payment_record.p_amount': (v) => [
    'accountant',
    `SELECT public.record_payment_record('ar', 'so', $1, $2::bigint, '2026-12-31', '', '', '', NULL)`,
    [s.r.soEmpty, v],
  ],
  'record_payment_voucher_v2.p_amount': (v) => [
    'accountant',
    `SELECT public.record_payment_voucher_v2('ar', 'so', $1, '', NULL, '', $2::bigint, '2026-12-31', '', '', '', '', NULL,
       '[]'::jsonb)`,
    [s.r.soEmpty, v],
  ],
  'record_inventory_movement.p_unit_cost': (v) => [
    'purchasing',
    `SELECT public.record_inventory_movement('MAY-01', 'in', 1, '', '', NULL, $1::bigint)`,
    [v],
  ],
  'record_inventory_movement.p_qty': (v) => [
    'purchasing',
    `SELECT public.record_inventory_movement('MAY-01', 'adjust', $1::float8, '', '', NULL, NULL)`,
    [v],
  ],
  'create_sourcing_request.p_requested_qty': (v) => [
    'sales',
    `SELECT public.create_sourcing_request(NULL, NULL, NULL, '', 'Van', 'Cái', $1::float8, '', '')`,
    [v],
  ],
  'respond_sourcing_request.p_cost_price': (v) => [
    'purchasing',
    `SELECT public.respond_sourcing_request($1, NULL, '', $2::bigint, '', '[]', 0, 0, '', '', '', 'priced', false)`,
    [s.r.srOwn, v],
  ],
  'respond_sourcing_request.p_suggested_sell_price': (v) => [
    'purchasing',
    `SELECT public.respond_sourcing_request($1, NULL, '', 0, '', '[]', $2::bigint, 0, '', '', '', 'priced', false)`,
    [s.r.srOwn, v],
  ],
  'respond_sourcing_request.p_floor_price': (v) => [
    'purchasing',
    `SELECT public.respond_sourcing_request($1, NULL, '', 0, '', '[]', 0, $2::bigint, '', '', '', 'priced', false)`,
    [s.r.srOwn, v],
  ],
  'update_supplier_finance_fields_rpc.p_default_vat_percent': (v) => [
    'accountant',
    `SELECT public.update_supplier_finance_fields_rpc($1, '', '', '', '', '', $2::int)`,
    [s.r.supplier, v],
  ],
};
// Arguments that are figures of a read only: the caller's own view of an
// order's paid figures, judged against a deposit it passes.
const READ_ONLY_ARGUMENTS = new Set(['app_sales_order_paid_for_caller.p_deposit_required']);
// Arguments the body brings into their bounds itself (a supplier's VAT is
// taken as 0 to 100).
const CLAMPED_ARGUMENTS = new Set(['update_supplier_finance_fields_rpc.p_default_vat_percent']);
const COUNT_ARGUMENTS = new Set(['deduct_quote_inventory.p_version']);

test('every numeric argument of a procedure a request may call is a key, a count, or bounded', async () => {
  const args = await s.p.sql(
    `SELECT p.proname AS f, a.n AS name, format_type(a.t, NULL) AS type
       FROM pg_proc p JOIN pg_namespace ns ON ns.oid = p.pronamespace AND ns.nspname = 'public'
      CROSS JOIN LATERAL unnest(p.proargtypes::oid[], p.proargnames[1:p.pronargs]) AS a (t, n)
      WHERE has_function_privilege('authenticated', p.oid, 'EXECUTE')
        AND a.t IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype, 'numeric'::regtype,
                    'float4'::regtype, 'float8'::regtype)
      ORDER BY 1, 2`,
  );
  assert.ok(args.length >= 20, `${args.length} numeric arguments`);
  // An order nothing is paid on yet, so a receipt at the bound fits it.
  [{ id: s.r.soEmpty }] = await s.p.sql(`INSERT INTO public.sales_orders (so_code) VALUES ('SO-TRONG') RETURNING id`);
  const unnamed = [];
  for (const { f, name, type } of args) {
    const key = `${f}.${name}`;
    if ((name === 'p_id' || name.endsWith('_id')) && type === 'bigint') continue;
    if (COUNT_ARGUMENTS.has(key) && type === 'integer') continue;
    if (READ_ONLY_ARGUMENTS.has(key)) continue;
    const call = ARGUMENT_CALLS[key];
    if (!call) {
      unnamed.push(`${key} (${type})`);
      continue;
    }
    const quantity = type === 'double precision';
    const percent = name.endsWith('vat_percent');
    const high = quantity ? BOUNDS.quantity_max : percent ? BOUNDS.percent_max : MONEY;
    const low = quantity ? -BOUNDS.quantity_max : 0;
    const bound = new RegExp(`^22023: Giá trị .* nằm ngoài khoảng cho phép từ ${low} đến ${high}\\.$`);
    // A quantity below zero is the body's to clamp (a request of -5 asks
    // for 1); past the top it is refused.
    for (const v of [String(high + 1), ...(quantity ? ['1e44'] : percent ? [] : [BIG])]) {
      const [who, text, params] = call(v);
      assert.match(await outcome(who, text, params), CLAMPED_ARGUMENTS.has(key) ? /^ok$/ : bound, `${key} = ${v}`);
    }
    // Below zero: a clear refusal of the procedure's own or the bound, or
    // read as none given (a stock-in without a unit cost keeps the item's
    // cost, a sourcing answer's cost is at least 0); the columns hold no
    // negative either way.
    if (!quantity) {
      const [who, text, params] = call(String(low - 1));
      assert.match(await outcome(who, text, params), /^(ok$|22023: \S|P0001: \S)/, `${key} = ${low - 1}`);
    }
    const [who, text, params] = call(String(high));
    assert.doesNotMatch(await outcome(who, text, params), /^22023: Giá trị/, `${key} at its bound`);
  }
  assert.deepEqual(unnamed, [], 'numeric arguments of no known kind, or bounded ones without a call here');
});

test('what a Sales user or a batch writes beyond the program’s figures is refused, naming the value', async () => {
  const { r } = s;
  const [{ id: draft }] = await s.p.q(s.u.sales, `INSERT INTO public.quotes (quote_code) VALUES ('BG-BIEN') RETURNING id`);
  const [{ id: so }] = await s.p.q(s.u.sales, `INSERT INTO public.sales_orders (so_code) VALUES ('SO-BIEN') RETURNING id`);
  const cases = [
    ['a draft’s VAT of 1000 %', 'sales', `UPDATE public.quotes SET vat_percent = 1000 WHERE id = ${draft}`,
     refused(1000, 'vat_percent', 'quotes', 0, 100)],
    ['a draft’s VAT of -50 %', 'sales', `UPDATE public.quotes SET vat_percent = -50 WHERE id = ${draft}`,
     refused(-50, 'vat_percent', 'quotes', 0, 100)],
    ['a percent discount of 150', 'sales',
     `UPDATE public.quotes SET discount_type = 'percent', discount_value = 150 WHERE id = ${draft}`,
     refused(150, 'discount_value', 'quotes', 0, 100)],
    ['a percent discount of -50', 'sales',
     `UPDATE public.quotes SET discount_type = 'percent', discount_value = -50 WHERE id = ${draft}`,
     refused(-50, 'discount_value', 'quotes', 0, 100)],
    ['an amount discount of -5,000,000 đ', 'sales',
     `UPDATE public.quotes SET discount_type = 'amount', discount_value = -5000000 WHERE id = ${draft}`,
     refused(-5000000, 'discount_value', 'quotes', 0, MONEY)],
    ['an amount discount of 5,000,000 đ', 'sales',
     `UPDATE public.quotes SET discount_type = 'amount', discount_value = 5000000 WHERE id = ${draft}`, 'ok'],
    ['a 150 đ amount discount turned into 150 %', 'sales',
     `UPDATE public.quotes SET discount_type = 'amount', discount_value = 150 WHERE id = ${draft};
      UPDATE public.quotes SET discount_type = 'percent' WHERE id = ${draft}`,
     refused(150, 'discount_value', 'quotes', 0, 100)],
    ['a quotation line’s VAT of 500 %', 'sales', 'SELECT public.replace_quote_items($1, $2::jsonb)',
     refused(500, 'vat_percent', 'quote_items', 0, 100), [draft, JSON.stringify([{ item_name: 'A', quantity: 1, vat_percent: 500 }])]],
    ['a quotation line’s VAT of -100 %', 'sales', 'SELECT public.replace_quote_items($1, $2::jsonb)',
     refused(-100, 'vat_percent', 'quote_items', 0, 100), [draft, JSON.stringify([{ item_name: 'A', quantity: 1, vat_percent: -100 }])]],
    ['an order line’s VAT of 999 %', 'sales',
     `INSERT INTO public.sales_order_items (so_id, item_name, vat_percent) VALUES (${so}, 'A', 999)`,
     refused(999, 'vat_percent', 'sales_order_items', 0, 100)],
    ['a receipt of 2^63-1 đ', 'accountant',
     `SELECT public.record_payment_record('ar', 'so', ${r.soSales}, ${BIG}, '2026-12-31', '', '', '', NULL)`,
     refused(BIG, 'amount', 'payment_records', 0, MONEY)],
    ['a catalog batch with a cost and a price of 2^63-1', 'manager', 'SELECT public.upsert_catalog_items_metadata($1::jsonb)',
     /^22023: Giá trị 9223372036854775807 của cột (cost_price|sell_price) \(bảng catalog_items\) nằm ngoài khoảng cho phép từ 0 đến 1000000000000\.$/,
     [JSON.stringify([{ sku: 'BIEN-1', name: 'A', cost_price: BIG, sell_price: BIG }])]],
  ];
  for (const [name, who, text, expected, params] of cases) {
    const got = await outcome(who, text, params);
    if (expected instanceof RegExp) assert.match(got, expected, name);
    else assert.equal(got, expected, name);
  }
  // The next receipt of 1 đ on the order goes through.
  assert.equal(
    await outcome('accountant', `SELECT public.record_payment_record('ar', 'so', ${r.soSales}, 1, '2026-12-31', '', '', '', NULL)`),
    'ok',
  );
});

test('a bound message shows a value past the bound as sent, not rounded into it', async () => {
  const call = (v) => [
    'SELECT public.replace_quote_items($1, $2::jsonb)',
    [s.r.qSales, JSON.stringify([{ item_name: 'A', quantity: v }])],
  ];
  const cases = [
    ['1000000000000.00001', '1000000000000.00001'],
    ['-1000000000000.00001', '-1000000000000.00001'],
    ['1e44', '1e+44'],
    ['10000000000000', '10000000000000'],
  ];
  for (const [sent, shown] of cases) {
    assert.equal(
      await outcome('sales', ...call(sent)),
      `22023: Giá trị ${shown} của quantity ở phần tử thứ 1 nằm ngoài khoảng cho phép từ -1000000000000 đến 1000000000000.`,
      sent,
    );
  }
});
