// Each test hook, the request log, and where the double listens.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { TestProject, doubleEnv } from '../support/double_client.mjs';

let p;
let admin;
before(async () => {
  p = await TestProject.create({ logRequests: true });
  [admin] = (await p.seed({ users: [{ email: 'admin@zarem.test', role: 'admin', full_name: 'An' }] })).users;
});

const get = (target) => p.call('GET', target, { token: admin.access_token });

test('seed makes accounts with profiles and tokens, and rows past row security', async () => {
  // Written as text: a JavaScript number would already have lost the last digit.
  // A limit this large is past the server's bounds, lifted here: the seed's
  // transport is what is tested.
  await p.sql(`ALTER TABLE public.customers DROP CONSTRAINT credit_limit_in_range;
               ALTER TABLE public.customers DISABLE TRIGGER zarem_89_bounded_amounts`);
  const out = (
    await p.hook(
      'POST',
      'seed',
      '{"users":[{"email":"khoa@zarem.test","role":"sales","active":false,"full_name":"Khoa","phone":"0909"}],' +
        '"rows":{"customers":[{"name":"Hòa Bình","credit_limit":9007199254740993}],"catalog_items":{"name":"Máy"}}}',
    )
  ).json;
  assert.equal(out.rows.customers.length, 1);
  assert.equal(out.rows.catalog_items.length, 1);
  const [profile] = await p.sql('SELECT role, active, full_name, phone FROM public.user_profiles WHERE id = $1', [
    out.users[0].id,
  ]);
  assert.deepEqual(profile, { role: 'sales', active: false, full_name: 'Khoa', phone: '0909' });
  const back = await get(`/rest/v1/customers?select=credit_limit&id=eq.${out.rows.customers[0]}`);
  assert.equal(back.raw, '[{"credit_limit":9007199254740993}]');
  const bad = await p.hook('POST', 'seed', { rows: { no_table: [{}] } });
  assert.equal(bad.status, 400);
});

test('fail answers matching requests: by method, path, query text and position, a set number of times', async () => {
  await p.hook('POST', 'fail', {
    match: { method: 'GET', path_prefix: '/rest/v1/quotes', query_contains: 'limit=7', nth: 2 },
    status: 503,
    body: '<html>bảo trì</html>',
    content_type: 'text/html',
    times: 2,
  });
  const statuses = [];
  for (let i = 0; i < 5; i++) statuses.push((await get('/rest/v1/quotes?select=id&limit=7')).status);
  assert.deepEqual(statuses, [200, 503, 503, 200, 200]);
  assert.equal((await get('/rest/v1/quotes?select=id&limit=8')).status, 200);

  await p.hook('POST', 'fail', { match: { path_prefix: '/rest/v1/rpc/' }, delay_ms: 300 });
  const started = Date.now();
  const res = await p.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: admin.access_token });
  assert.equal(res.status, 200);
  assert.ok(Date.now() - started >= 290);
});

test('a held answer comes after the request has run and committed', async () => {
  await p.hook('POST', 'fail', { match: { method: 'POST', path_prefix: '/rest/v1/customers' }, hold_answer_ms: 400 });
  const started = Date.now();
  const pending = p.call('POST', '/rest/v1/customers', { token: admin.access_token, body: { name: 'GIỮ' } });
  await new Promise((done) => setTimeout(done, 200));
  assert.equal((await p.sql(`SELECT count(*)::int AS n FROM public.customers WHERE name = 'GIỮ'`))[0].n, 1,
    'committed while the answer waits');
  const res = await pending;
  assert.equal(res.status, 201);
  assert.ok(Date.now() - started >= 390);
});

test('drop cuts a matching request without an answer', async () => {
  for (const kind of ['tcp', 'close']) {
    await p.hook('POST', 'drop', { match: { path_prefix: '/rest/v1/customers' }, kind });
    await assert.rejects(get('/rest/v1/customers?select=id'), kind);
    assert.equal((await get('/rest/v1/customers?select=id')).status, 200, kind);
  }
});

test('when runs its statement as the superuser just before the n-th matching request', async () => {
  await p.hook('POST', 'when', {
    match: { method: 'GET', path_prefix: '/rest/v1/customers', query_contains: 'name=eq.WHEN', nth: 2 },
    sql: `INSERT INTO public.customers (name, note) VALUES ('WHEN', $1)`,
    params: ['chen vao'],
    times: 2,
  });
  const seen = [];
  for (let i = 0; i < 4; i++) seen.push((await get('/rest/v1/customers?select=note&name=eq.WHEN')).json.length);
  // Not before the second request, then before it and the third, then no more.
  assert.deepEqual(seen, [0, 1, 2, 2]);
  assert.deepEqual(await p.sql(`SELECT count(*)::int AS n FROM public.customers WHERE name = 'WHEN'`), [{ n: 2 }]);

  // Two rules on one request both run, in the order they were given.
  for (const note of ['mot', 'hai']) {
    await p.hook('POST', 'when', {
      match: { path_prefix: '/rest/v1/quotes' },
      sql: `UPDATE public.customers SET note = note || $1 WHERE name = 'WHEN'`,
      params: [note],
    });
  }
  await get('/rest/v1/quotes?select=id&limit=1');
  const notes = await p.sql(`SELECT note FROM public.customers WHERE name = 'WHEN' ORDER BY id`);
  assert.deepEqual(notes.map((r) => r.note), ['chen vaomothai', 'chen vaomothai']);

  // A statement that fails answers its request with the error, so a broken
  // set-up is never mistaken for the client's fault.
  await p.hook('POST', 'when', { match: { path_prefix: '/rest/v1/quotes' }, sql: 'SELECT * FROM no_such_table' });
  const broken = await get('/rest/v1/quotes?select=id&limit=1');
  assert.equal(broken.status, 500);
  assert.match(broken.json.message, /^when: .*no_such_table/);
  assert.equal((await get('/rest/v1/quotes?select=id&limit=1')).status, 200);

  for (const bad of [{}, { sql: ' ' }, { sql: 'SELECT 1', params: 'x' }]) {
    assert.equal((await p.hook('POST', 'when', bad)).status, 400, JSON.stringify(bad));
  }
});

test('clock moves or freezes the project time', async () => {
  await p.hook('POST', 'clock', { frozen_at: '2030-02-03T04:05:06Z' });
  const now = await p.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: admin.access_token });
  assert.equal(now.json, '2030-02-03T04:05:06.000000Z');
  const made = await p.call('POST', '/rest/v1/quotes?select=updated_at', {
    token: admin.access_token,
    body: { quote_code: 'CLK' },
    headers: { Prefer: 'return=representation' },
  });
  assert.match(made.json[0].updated_at, /^2030-02-03T04:05:06/);
  await p.hook('POST', 'clock', { offset_ms: -86400000 * 365 });
  const shifted = await p.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: admin.access_token });
  assert.ok(new Date(shifted.json).getTime() < Date.now() - 86400000 * 300);
  await p.hook('POST', 'clock', {});
  const back = await p.call('POST', '/rest/v1/rpc/get_server_utc_now', { token: admin.access_token });
  assert.ok(Math.abs(new Date(back.json).getTime() - Date.now()) < 60000);
});

test('config: token lifetime and client time stamps', async () => {
  await p.hook('POST', 'config', { access_ttl_s: 0 });
  const [u] = (await p.seed({ users: [{ email: 'ngan@zarem.test', role: 'manager' }] })).users;
  assert.equal((await p.call('GET', '/rest/v1/quotes?limit=1', { token: u.access_token })).json.message, 'JWT expired');
  await p.hook('POST', 'config', { access_ttl_s: 3600, server_timestamps: false });
  try {
    const res = await p.call('POST', '/rest/v1/quotes?select=updated_at', {
      token: admin.access_token,
      body: { quote_code: 'TS', updated_at: '2001-01-01T00:00:00Z' },
      headers: { Prefer: 'return=representation' },
    });
    assert.match(res.json[0].updated_at, /^2001-01-01T00:00:00/);
  } finally {
    await p.hook('POST', 'config', { server_timestamps: true });
  }
  assert.equal((await p.hook('POST', 'config', { no_such: 1 })).status, 400);
});

test('the log holds each request with its decoded query and never a token or key', async () => {
  await p.hook('DELETE', 'requests');
  await get('/rest/v1/quotes?select=id&quote_code=eq.A%2BB&updated_at=gt.2026-01-01T00:00:00+07:00');
  await p.call('POST', '/auth/v1/token?grant_type=password', {
    body: { email: 'admin@zarem.test', password: 'matkhau123' },
  });
  await p.call('GET', '/rest/v1/quotes', { key: null });
  const log = (await p.hook('GET', 'requests')).json;
  assert.equal(log.length, 3);
  const [first, signIn, keyless] = log;
  assert.equal(first.method, 'GET');
  assert.equal(first.path, `${new URL(p.url).pathname}/rest/v1/quotes`);
  assert.equal(first.raw_query, 'select=id&quote_code=eq.A%2BB&updated_at=gt.2026-01-01T00:00:00+07:00');
  assert.deepEqual(first.query, [
    ['select', 'id'],
    ['quote_code', 'eq.A+B'],
    ['updated_at', 'gt.2026-01-01T00:00:00+07:00'],
  ]);
  assert.equal(first.headers.apikey, 'present');
  assert.match(first.headers.authorization, /^bearer #\d+$/);
  assert.equal(first.status, 200);
  assert.equal(signIn.status, 200);
  assert.match(signIn.reply, /"access_token":"#\d+"/);
  assert.deepEqual([keyless.headers.apikey, keyless.status], ['absent', 401]);
  const text = JSON.stringify(log);
  for (const secret of [admin.access_token, admin.refresh_token, p.key]) assert.ok(!text.includes(secret));
  await p.hook('DELETE', 'requests');
  assert.deepEqual((await p.hook('GET', 'requests')).json, []);
});

// A project keeps no request log unless its test asks: the bodies of a long
// run would fill the server's memory.
test('a project made without asking for the log keeps none', async () => {
  const quiet = await TestProject.create();
  const [u] = (await quiet.seed({ users: [{ email: 'quiet@zarem.test', role: 'admin' }] })).users;
  await quiet.call('POST', '/rest/v1/quotes', { token: u.access_token, body: { quote_code: 'IM-LANG', notes: 'x'.repeat(100000) } });
  assert.equal((await quiet.call('GET', '/rest/v1/quotes?select=id', { token: u.access_token })).status, 200);
  assert.deepEqual((await quiet.hook('GET', 'requests')).json, []);
  assert.equal((await quiet.hook('POST', 'config', {})).json.log_requests, false);
});

// A project run for minutes keeps no log, or the server's heap fills; its
// rules still answer.
test('with log_requests off the log stays empty and the rules still apply', async () => {
  await p.hook('DELETE', 'requests');
  await get('/rest/v1/quotes?select=id');
  const [{ seq: before }] = (await p.hook('GET', 'requests')).json;
  await p.hook('DELETE', 'requests');
  await p.hook('POST', 'config', { log_requests: false });
  try {
    await p.hook('POST', 'fail', { match: { method: 'GET', path_prefix: '/rest/v1/quotes' }, status: 503, times: 1 });
    assert.equal((await get('/rest/v1/quotes?select=id')).status, 503);
    assert.equal((await get('/rest/v1/quotes?select=id')).status, 200);
    assert.deepEqual((await p.hook('GET', 'requests')).json, []);
  } finally {
    await p.hook('POST', 'config', { log_requests: true });
  }
  assert.equal((await get('/rest/v1/quotes?select=id')).status, 200);
  const log = (await p.hook('GET', 'requests')).json;
  assert.equal(log.length, 1);
  assert.equal(log[0].seq, before + 3, 'the unlogged requests still count');
});

function tcpListeners(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) inodes.add(m[1]);
    } catch {
      // closed meanwhile
    }
  }
  const out = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    for (const row of readFileSync(table, 'utf8').trim().split('\n').slice(1)) {
      const f = row.trim().split(/\s+/);
      if (f[3] === '0A' && inodes.has(f[9])) out.push(f[1]);
    }
  }
  return out;
}

test('every listening socket of the server is on 127.0.0.1 and PostgreSQL has none', () => {
  const env = doubleEnv();
  const listeners = tcpListeners(env.PID);
  assert.ok(listeners.length >= 1);
  for (const local of listeners) assert.match(local, /^0100007F:/);
  const pgPid = readFileSync(`${env.DIR}/data/postmaster.pid`, 'utf8').split('\n')[0].trim();
  assert.deepEqual(tcpListeners(pgPid), []);
});

test('figures: a new project and an authenticated round trip', async () => {
  let t = process.hrtime.bigint();
  const fresh = await TestProject.create();
  const projectMs = Number(process.hrtime.bigint() - t) / 1e6;
  const [u] = (await fresh.seed({ users: [{ email: 'do@zarem.test', role: 'admin' }] })).users;
  await fresh.call('GET', '/rest/v1/quotes?select=id&limit=1', { token: u.access_token });
  const n = 50;
  t = process.hrtime.bigint();
  for (let i = 0; i < n; i++) await fresh.call('GET', '/rest/v1/quotes?select=id&limit=1', { token: u.access_token });
  const roundMs = Number(process.hrtime.bigint() - t) / 1e6 / n;
  console.log(`# figures: new project ${projectMs.toFixed(1)} ms, authenticated GET ${roundMs.toFixed(2)} ms`);
  assert.ok(projectMs < 5000);
});
