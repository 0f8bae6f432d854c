// The double's REST subset over the real schema, as request tables.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { TestProject } from '../support/double_client.mjs';

let p;
let admin;
let sales;
let locked;
let purchasing;
before(async () => {
  p = await TestProject.create();
  const seeded = await p.seed({
    users: [
      { email: 'admin@zarem.test', role: 'admin', full_name: 'An' },
      { email: 'sales@zarem.test', role: 'sales', full_name: 'Sơn' },
      { email: 'locked@zarem.test', role: 'sales', active: false, full_name: 'Lâm' },
      { email: 'purchasing@zarem.test', role: 'purchasing', full_name: 'Phúc' },
    ],
  });
  [admin, sales, locked, purchasing] = seeded.users;
});

const get = (target, token = admin.access_token) => p.call('GET', target, { token });
const post = (target, body, { token = admin.access_token, prefer } = {}) =>
  p.call('POST', target, { token, body, headers: prefer ? { Prefer: prefer } : {} });

test('query values are percent-decoded once and "+" stays "+", so offsets compare as time stamps', async () => {
  await p.seed({
    keep_timestamps: true,
    rows: {
      quotes: [
        { quote_code: 'T-OLD', updated_at: '2026-01-01T06:59:59+07:00' },
        { quote_code: 'T-NEW', updated_at: '2026-01-01T00:00:01+00:00' },
      ],
    },
  });
  const cases = [
    ['updated_at=gt.2026-01-01T00:00:00+00:00', 200, ['T-NEW']],
    ['updated_at=gt.2026-01-01T00:00:00%2B00:00', 200, ['T-NEW']],
    ['updated_at=lte.2026-01-01T07:00:00%2B07:00', 200, ['T-OLD']],
    ['updated_at=gt.2026-01-01T00:00:00%252B00:00', 400, null],
    ['quote_code=eq.T%2DNEW', 200, ['T-NEW']],
    ['quote_code=in.(T-OLD,%22T-NEW%22)', 200, ['T-OLD', 'T-NEW']],
  ];
  for (const [filter, status, expected] of cases) {
    const res = await get(`/rest/v1/quotes?select=quote_code&quote_code=in.(T-OLD,T-NEW)&${filter}&order=id.asc`);
    assert.equal(res.status, status, `${filter}: ${res.raw}`);
    if (expected) assert.deepEqual(res.json.map((r) => r.quote_code), expected, filter);
    else assert.equal(res.json.code, '22007', filter);
  }
});

test('64-bit integers round-trip exactly and replies keep the select order', async () => {
  const big = '9223372036854775807';
  // Amounts this large are refused by the server's bounds; what is tested
  // here is the transport, so the bounds are lifted on this project.
  await p.sql(`ALTER TABLE public.quotes DROP CONSTRAINT total_amount_in_range, DROP CONSTRAINT discount_value_in_range;
               ALTER TABLE public.quotes DISABLE TRIGGER zarem_89_bounded_amounts`);
  const res = await post(
    '/rest/v1/quotes?select=total_amount,quote_code,discount_value',
    `{"quote_code":"BIG","discount_value":${big},"total_amount":9007199254740993}`,
    { prefer: 'return=representation' },
  );
  assert.equal(res.status, 201);
  assert.equal(res.raw, `[{"total_amount":9007199254740993,"quote_code":"BIG","discount_value":${big}}]`);
  const back = await get('/rest/v1/quotes?select=discount_value&quote_code=eq.BIG');
  assert.equal(back.raw, `[{"discount_value":${big}}]`);
});

test('an array whose objects differ in keys: missing keys take the defaults, rows answered in order', async () => {
  const res = await post(
    '/rest/v1/quotes?select=quote_code,notes,vat_percent',
    [{ quote_code: 'MIX-B', notes: 'có ghi chú' }, { quote_code: 'MIX-A', vat_percent: 8 }],
    { prefer: 'return=representation' },
  );
  assert.equal(res.status, 201, res.raw);
  assert.deepEqual(res.json, [
    { quote_code: 'MIX-B', notes: 'có ghi chú', vat_percent: 10 },
    { quote_code: 'MIX-A', notes: '', vat_percent: 8 },
  ]);
  await p.hook('POST', 'config', { strict_bulk_keys: true });
  try {
    const strict = await post('/rest/v1/quotes', [{ quote_code: 'S-1', notes: 'x' }, { quote_code: 'S-2' }]);
    assert.equal(strict.status, 400);
    assert.equal(strict.json.code, 'PGRST102');
  } finally {
    await p.hook('POST', 'config', { strict_bulk_keys: false });
  }
});

test('upserts: merge keeps the creator, ignore leaves the row, a plain insert conflicts', async () => {
  const mine = await post('/rest/v1/quotes', { quote_code: 'UP-1', notes: 'của Sơn' }, { token: sales.access_token });
  assert.equal(mine.status, 201, mine.raw);
  const merged = await post(
    '/rest/v1/quotes?on_conflict=quote_code,version&select=notes,created_by',
    [{ quote_code: 'UP-1', version: 1, notes: 'Admin sửa' }],
    { prefer: 'return=representation,resolution=merge-duplicates' },
  );
  assert.deepEqual(merged.json, [{ notes: 'Admin sửa', created_by: sales.id }]);
  const ignored = await post(
    '/rest/v1/quotes?on_conflict=quote_code,version',
    { quote_code: 'UP-1', version: 1, notes: 'bỏ qua' },
    { prefer: 'return=representation,resolution=ignore-duplicates' },
  );
  assert.equal(ignored.raw, '[]');
  const dup = await post('/rest/v1/quotes', { quote_code: 'UP-1', version: 1 });
  assert.equal(dup.status, 409);
  assert.equal(dup.json.code, '23505');
});

test('paging by limit and offset with an order ending in id: a full page, then an empty one', async () => {
  await p.seed({ rows: { quotes: [1, 2, 3, 4].map((i) => ({ quote_code: `PG-${i}`, notes: 'page' })) } });
  const page = async (offset) =>
    (await get(`/rest/v1/quotes?select=quote_code&notes=eq.page&order=created_at.asc,id.asc&limit=2&offset=${offset}`)).json.map(
      (r) => r.quote_code,
    );
  assert.deepEqual(await page(0), ['PG-1', 'PG-2']);
  assert.deepEqual(await page(2), ['PG-3', 'PG-4']);
  assert.deepEqual(await page(4), []);
  const unlimited = await get('/rest/v1/quotes?select=id&limit=100000');
  assert.equal(unlimited.status, 200);
});

test('identifiers that try to reach SQL are refused before any statement runs', async () => {
  const before = (await p.sql('SELECT count(*)::int AS n FROM public.quotes'))[0].n;
  const cases = [
    ['GET', '/rest/v1/quotes?select=id,(select%201)', 'quotes.(select 1)'],
    ['GET', '/rest/v1/quotes?select=id&order=id;drop%20table%20quotes.asc', 'quotes.id;drop table quotes'],
    ['GET', '/rest/v1/quotes?id%22=eq.1', 'quotes.id"'],
    ['POST', '/rest/v1/quotes', 'quotes.quote_code") VALUES (1); --', { 'quote_code") VALUES (1); --': 'x' }],
    ['POST', '/rest/v1/quotes?on_conflict=id)%20DO%20NOTHING;--', 'quotes.id) DO NOTHING;--', { quote_code: 'Z' }],
    ['PATCH', '/rest/v1/quotes?id=eq.1', 'quotes.notes = 1; --', { 'notes = 1; --': 'x' }],
  ];
  for (const [method, target, column, body] of cases) {
    const res = await p.call(method, target, {
      token: admin.access_token,
      body,
      headers: { Prefer: 'resolution=merge-duplicates' },
    });
    assert.equal(res.status, 400, target);
    assert.deepEqual(res.json, { code: '42703', details: null, hint: null, message: `column ${column} does not exist` });
  }
  assert.equal((await p.sql('SELECT count(*)::int AS n FROM public.quotes'))[0].n, before);
});

test('refusals come from PostgreSQL and map to the hosted statuses', async () => {
  const [own] = (await post('/rest/v1/quotes?select=id', { quote_code: 'REF-1' }, { token: sales.access_token, prefer: 'return=representation' })).json;
  const other = (await post('/rest/v1/quotes?select=id', { quote_code: 'REF-2' }, { prefer: 'return=representation' })).json[0];
  const [customer] = (await post('/rest/v1/customers?select=id', { name: 'REF-KH' }, { prefer: 'return=representation' })).json;
  const cases = [
    ['POST', '/rest/v1/quotes', sales, { quote_code: 'R-3', status: 'sent' }, 403,
      { code: '42501', message: 'permission denied for column status of table quotes' }],
    ['POST', '/rest/v1/quotes', sales, { quote_code: 'R-4', status: 'superseded' }, 403,
      { code: '42501', message: 'permission denied for column status of table quotes' }],
    ['POST', '/rest/v1/quotes', sales, { quote_code: 'R-5', inventory_deducted: true }, 403,
      { code: '42501', message: 'permission denied for column inventory_deducted of table quotes' }],
    ['POST', '/rest/v1/customers', purchasing, { name: 'x' }, 403,
      { code: '42501', message: 'new row violates row-level security policy for table "customers"' }],
    ['PATCH', `/rest/v1/customers?id=eq.${customer.id}`, sales, { credit_limit: 9 }, 403,
      { code: '42501', message: 'permission denied for column credit_limit of table customers' }],
    ['PATCH', `/rest/v1/customers?id=eq.${customer.id}`, sales, { phone: '0909' }, 204, null],
    ['DELETE', `/rest/v1/customers?id=eq.${customer.id}`, admin, undefined, 403,
      { code: '42501', message: 'permission denied for table customers' }],
    ['GET', '/rest/v1/quotes?version=eq.abc', admin, undefined, 400, { code: '22P02' }],
    ['GET', '/rest/v1/quotes?updated_at=gt.h%C3%B4m-qua', admin, undefined, 400, { code: '22007' }],
    ['POST', '/rest/v1/rpc/set_sales_order_credit_override', admin, { p_so_id: 1, p_reason: ' ' }, 400,
      { code: 'P0001', message: 'Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc.' }],
    ['POST', '/rest/v1/rpc/record_payment_record', sales, { p_direction: 'ar', p_ref_type: 'so', p_ref_id: 1, p_amount: 1 }, 403,
      { code: '42501', message: 'Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.' }],
    ['GET', '/rest/v1/quotes?select=nope', admin, undefined, 400, { code: '42703', message: 'column quotes.nope does not exist' }],
    ['GET', '/rest/v1/no_such_table', admin, undefined, 404, { code: '42P01' }],
    ['PATCH', `/rest/v1/quotes?id=eq.${other.id}`, sales, { notes: 'không phải của tôi' }, 204, null],
    ['DELETE', `/rest/v1/quotes?id=eq.${other.id}`, sales, undefined, 403,
      { code: '42501', message: 'permission denied for table quotes' }],
    ['DELETE', `/rest/v1/quotes?id=eq.${own.id}`, admin, undefined, 403,
      { code: '42501', message: 'permission denied for table quotes' }],
    ['POST', '/rest/v1/rpc/get_server_utc_now', locked, undefined, 403,
      { code: '42501', message: 'Tài khoản Cloud chưa được kích hoạt hoặc đã bị khóa. Vui lòng liên hệ Admin hoặc Quản lý.' }],
    ['PATCH', `/rest/v1/quotes?id=eq.${own.id}`, sales, { notes: 'của tôi' }, 204, null],
  ];
  for (const [method, target, user, body, status, expected] of cases) {
    const res = await p.call(method, target, { token: user.access_token, body });
    assert.equal(res.status, status, `${method} ${target}: ${res.raw}`);
    if (expected) {
      for (const [k, v] of Object.entries(expected)) assert.equal(res.json?.[k], v, `${target} ${k}: ${res.raw}`);
      assert.deepEqual(Object.keys(res.json), ['code', 'details', 'hint', 'message']);
    } else assert.equal(res.raw, '');
  }
  const representation = await p.call('PATCH', `/rest/v1/quotes?id=eq.${other.id}`, {
    token: sales.access_token,
    body: { notes: 'x' },
    headers: { Prefer: 'return=representation' },
  });
  assert.deepEqual([representation.status, representation.raw], [200, '[]']);
  assert.equal((await p.sql('SELECT notes FROM public.quotes WHERE id = $1', [other.id]))[0].notes, '');
  assert.equal((await p.sql('SELECT notes FROM public.quotes WHERE id = $1', [own.id]))[0].notes, 'của tôi');
});

test('procedures: named arguments, a JSON reply as PostgreSQL wrote it, 204 for a void one', async () => {
  const res = await p.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: admin.access_token });
  assert.equal(res.status, 200);
  assert.match(res.json, /Z$/);
  await p.sql(`CREATE FUNCTION public.zarem_test_void(p_x bigint) RETURNS void LANGUAGE sql AS 'SELECT NULL'`);
  await p.sql(`GRANT EXECUTE ON FUNCTION public.zarem_test_void(bigint) TO authenticated`);
  const v = await p.call('POST', '/rest/v1/rpc/zarem_test_void', { token: admin.access_token, body: { p_x: 1 } });
  assert.deepEqual([v.status, v.raw], [204, '']);
  const unknown = await p.call('POST', '/rest/v1/rpc/zarem_test_void', { token: admin.access_token, body: { p_y: 1 } });
  assert.equal(unknown.status, 404);
});

test('writes to a view answer 405; reads work', async () => {
  await p.sql(`CREATE VIEW public.quotes_brief WITH (security_invoker = true) AS SELECT id, quote_code FROM public.quotes`);
  await p.sql(`GRANT SELECT ON public.quotes_brief TO authenticated`);
  assert.equal((await get('/rest/v1/quotes_brief?select=quote_code&limit=1')).status, 200);
  for (const method of ['POST', 'PATCH', 'DELETE']) {
    const res = await p.call(method, '/rest/v1/quotes_brief?id=eq.1', { token: admin.access_token, body: method === 'DELETE' ? undefined : { quote_code: 'x' } });
    assert.equal(res.status, 405, method);
  }
});

test('keys and tokens: missing or wrong key, expired, revoked and unknown tokens', async () => {
  const seeded = await p.seed({ users: [{ email: 'tokens@zarem.test', role: 'manager' }] });
  const [u] = seeded.users;
  const target = '/rest/v1/quotes?select=id&limit=1';
  const cases = [
    [{ key: null, token: u.access_token }, 401, { message: 'No API key found in request' }],
    [{ key: 'sai-khoa', token: u.access_token }, 401, { message: 'Invalid API key' }],
    [{ token: 'không-có-token-này' }, 401, { code: 'PGRST301', details: null, hint: null, message: 'JWT invalid' }],
    [{ token: u.access_token }, 200, null],
  ];
  for (const [opts, status, body] of cases) {
    const res = await p.call('GET', target, opts);
    assert.equal(res.status, status, JSON.stringify(opts));
    if (body) assert.deepEqual(res.json, body);
  }
  await p.hook('POST', 'token/expire', { user: 'tokens@zarem.test' });
  assert.deepEqual((await p.call('GET', target, { token: u.access_token })).json, {
    code: 'PGRST301',
    details: null,
    hint: null,
    message: 'JWT expired',
  });
  const again = (await p.seed({ users: [{ email: 'tokens2@zarem.test', role: 'manager' }] })).users[0];
  await p.hook('POST', 'token/revoke', { user: again.id });
  assert.equal((await p.call('GET', target, { token: again.access_token })).json.message, 'JWT invalid');
  // A caller without a token is anonymous, and anonymous reads nothing.
  const anon = await p.call('GET', target, {});
  assert.equal(anon.status, 401);
  assert.equal(anon.json.code, '42501');
});

test('two projects share nothing', async () => {
  const other = await TestProject.create();
  const [u] = (await other.seed({ users: [{ email: 'admin@zarem.test', role: 'admin' }] })).users;
  await other.seed({ rows: { quotes: [{ quote_code: 'ONLY-B' }] } });
  assert.deepEqual((await other.call('GET', '/rest/v1/quotes?select=quote_code', { token: u.access_token })).json, [
    { quote_code: 'ONLY-B' },
  ]);
  const mine = await get('/rest/v1/quotes?select=quote_code&quote_code=eq.ONLY-B');
  assert.deepEqual(mine.json, []);
  assert.equal((await other.call('GET', '/rest/v1/quotes', { token: admin.access_token })).json.message, 'JWT invalid');
});

test('many procedure calls and table reads at once all answer, and the project answers after them', async () => {
  // A project of its own: a double that stops answering must not take the
  // other tests' project with it.
  const own = await TestProject.create();
  const [user] = (await own.seed({ users: [{ email: 'admin@zarem.test', role: 'admin', full_name: 'An' }] })).users;
  const call = (i) =>
    i % 4 === 3
      ? own.call('GET', '/rest/v1/quotes?select=id&limit=1', { token: user.access_token })
      : own.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: user.access_token, body: {} });
  const within = (promise, ms, what) =>
    Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms))]);
  const answers = await within(Promise.all(Array.from({ length: 64 }, (_, i) => call(i))), 20000, '64 parallel calls');
  for (const [i, res] of answers.entries()) assert.equal(res.status, 200, `call ${i}: ${res.raw}`);
  const after = await within(call(0), 5000, 'a call after them');
  assert.equal(after.status, 200, after.raw);
});

test('an array insert is one statement over the body, as the hosted REST layer makes it', async () => {
  // A statement trigger of this project counts the statements a POST runs.
  await p.sql(`CREATE TABLE public.zz_insert_statements (n int);
               CREATE FUNCTION public.zz_count_insert() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS
                 $$ BEGIN INSERT INTO public.zz_insert_statements VALUES (1); RETURN NULL; END $$;
               CREATE TRIGGER zz_count AFTER INSERT ON public.customers FOR EACH STATEMENT
                 EXECUTE FUNCTION public.zz_count_insert()`);
  const statements = async () => (await p.sql('SELECT count(*)::int AS n FROM public.zz_insert_statements'))[0].n;
  const rows = (n, tag) => Array.from({ length: n }, (_, i) => ({ name: `Khách ${tag}-${i}`, note: `${tag}` }));
  const timed = async (n, tag) => {
    const before = await statements();
    const started = process.hrtime.bigint();
    const res = await post('/rest/v1/customers?select=name', rows(n, tag), { prefer: 'return=representation' });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    assert.equal(res.status, 201, res.raw.slice(0, 300));
    // Answered in the body's order.
    assert.deepEqual(res.json.map((r) => r.name), rows(n, tag).map((r) => r.name), tag);
    return { ms, statements: (await statements()) - before };
  };
  try {
    await timed(500, 'warm');
    const small = await timed(500, 'S');
    const large = await timed(2000, 'L');
    console.log(`array insert: 500 rows ${small.ms.toFixed(0)} ms, 2,000 rows ${large.ms.toFixed(0)} ms ` +
                `(${(large.ms / small.ms).toFixed(1)}×)`);
    assert.deepEqual([small.statements, large.statements], [1, 1]);
    // Rows whose keys differ still take their defaults, a run of alike keys
    // a statement.
    const before = await statements();
    const mixed = await post('/rest/v1/customers?select=name,note', [
      { name: 'M-1', note: 'a' }, { name: 'M-2', note: 'b' }, { name: 'M-3' }, { name: 'M-4', note: 'c' }],
    { prefer: 'return=representation' });
    assert.equal(mixed.status, 201, mixed.raw);
    assert.deepEqual(mixed.json, [{ name: 'M-1', note: 'a' }, { name: 'M-2', note: 'b' }, { name: 'M-3', note: '' },
      { name: 'M-4', note: 'c' }]);
    assert.equal((await statements()) - before, 3);
  } finally {
    await p.sql(`DROP TRIGGER zz_count ON public.customers; DROP FUNCTION public.zz_count_insert(); DROP TABLE public.zz_insert_statements`);
  }
});
