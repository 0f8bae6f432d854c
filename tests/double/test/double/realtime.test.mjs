// TLS with the run's test CA, and the Realtime channel with its change
// signals.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import https from 'node:https';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from 'ws';
import { TestProject, doubleEnv } from '../support/double_client.mjs';

let p;
let env;
let users;
before(async () => {
  env = doubleEnv();
  p = await TestProject.create();
  users = Object.fromEntries(
    (
      await p.seed({
        users: [
          { email: 'admin@zarem.test', role: 'admin' },
          { email: 'sales@zarem.test', role: 'sales' },
          { email: 'khoa@zarem.test', role: 'sales', active: false },
        ],
      })
    ).users.map((u) => [u.email.split('@')[0], u]),
  );
});

function httpsGet(base, { ca } = {}) {
  return new Promise((resolve) => {
    const url = new URL(`${base}/__test/projects`);
    const req = https.request(
      { host: url.hostname, port: url.port, path: url.pathname, method: 'POST', ca, agent: false },
      (res) => {
        res.resume();
        res.on('end', () => resolve({ ok: true, status: res.statusCode }));
      },
    );
    req.on('error', (e) => resolve({ ok: false, code: e.code }));
    req.end();
  });
}

test('TLS: the "localhost" listener is trusted through the test CA; the other name fails its host check', async () => {
  const ca = readFileSync(env.CA_FILE);
  assert.deepEqual(await httpsGet(env.HTTPS_URL, { ca }), { ok: true, status: 201 });
  assert.deepEqual(await httpsGet(env.HTTPS_OTHER_URL, { ca }), { ok: false, code: 'ERR_TLS_CERT_ALTNAME_INVALID' });
  for (const url of [env.HTTPS_URL, env.HTTPS_OTHER_URL]) {
    const res = await httpsGet(url);
    assert.equal(res.ok, false, url);
    assert.match(res.code, /UNABLE_TO_VERIFY_LEAF_SIGNATURE|SELF_SIGNED|UNABLE_TO_GET_ISSUER_CERT/, url);
  }
});

// A client socket that keeps every frame it receives.
async function connect({ key = p.key, base = p.url, ca } = {}) {
  const url = `${base.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${encodeURIComponent(key)}&vsn=1.0.0`;
  const ws = new WebSocket(url, { ca, perMessageDeflate: false });
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    const msg = JSON.parse(data.toString('utf8'));
    frames.push({ msg, at: performance.now() });
    for (const w of [...waiters]) if (w.pred(msg)) {
      waiters.splice(waiters.indexOf(w), 1);
      w.resolve(msg);
    }
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('unexpected-response', (_req, res) => reject(Object.assign(new Error('refused'), { status: res.statusCode })));
    ws.once('error', reject);
  });
  const c = {
    ws,
    frames,
    send: (obj) => ws.send(JSON.stringify(obj)),
    next(pred, ms = 2000) {
      const found = frames.find((f) => pred(f.msg));
      if (found) return Promise.resolve(found.msg);
      return new Promise((resolve, reject) => {
        const w = { pred, resolve };
        waiters.push(w);
        setTimeout(() => reject(new Error('no such frame')), ms).unref();
      });
    },
    async join(token, ref = '1') {
      c.send({
        topic: 'realtime:zarem:sync',
        event: 'phx_join',
        payload: { config: { private: true, broadcast: { ack: false, self: false }, presence: { key: '' }, postgres_changes: [] }, access_token: token },
        ref,
        join_ref: ref,
      });
      return c.next((m) => m.event === 'phx_reply' && m.ref === ref);
    },
    pulses: () => frames.filter((f) => f.msg.event === 'broadcast'),
    close: () => ws.close(),
  };
  return c;
}

const ok = { topic: 'realtime:zarem:sync', event: 'phx_reply', payload: { status: 'ok', response: {} }, ref: '1', join_ref: '1' };
const refused = (reason) => ({ ...ok, payload: { status: 'error', response: { reason } } });

test('the upgrade needs the key', async () => {
  for (const key of ['', 'sai']) {
    await assert.rejects(connect({ key }), (e) => e.status === 401);
  }
});

test('join replies per token state and per active flag', async () => {
  const expiring = (await p.seed({ users: [{ email: 'het@zarem.test', role: 'manager' }] })).users[0];
  await p.hook('POST', 'token/expire', { access_token: expiring.access_token });
  const cases = [
    [users.admin.access_token, ok],
    [users.sales.access_token, ok],
    [expiring.access_token, refused('Invalid JWT: token has expired')],
    ['không-có', refused('Unauthorized')],
    [users.khoa.access_token, refused('Unauthorized')],
  ];
  for (const [token, expected] of cases) {
    const c = await connect();
    assert.deepEqual(await c.join(token), expected);
    c.close();
  }
});

test('a role or lock change applies to the next join', async () => {
  const c1 = await connect();
  assert.deepEqual(await c1.join(users.sales.access_token), ok);
  await p.sql(`UPDATE public.user_profiles SET active = false WHERE id = $1`, [users.sales.id]);
  const c2 = await connect();
  assert.deepEqual(await c2.join(users.sales.access_token), refused('Unauthorized'));
  await p.sql(`UPDATE public.user_profiles SET active = true WHERE id = $1`, [users.sales.id]);
  const c3 = await connect();
  assert.deepEqual(await c3.join(users.sales.access_token), ok);
  for (const c of [c1, c2, c3]) c.close();
});

test('heartbeats and token updates are answered with their refs', async () => {
  const c = await connect();
  await c.join(users.admin.access_token);
  c.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '2' });
  assert.deepEqual(await c.next((m) => m.ref === '2'), {
    topic: 'phoenix',
    event: 'phx_reply',
    payload: { status: 'ok', response: {} },
    ref: '2',
  });
  c.send({ topic: 'realtime:zarem:sync', event: 'access_token', payload: { access_token: users.admin.access_token }, ref: '3' });
  const r = await c.next((m) => m.ref === '3');
  assert.equal(r.payload.status, 'ok');
  c.close();
});

test('a committed write gives one signal soon after; a burst gives one; a rollback none', async () => {
  const c = await connect();
  await c.join(users.admin.access_token);
  await sleep(250);
  const write = (code) =>
    p.call('POST', '/rest/v1/quotes', { token: users.admin.access_token, body: { quote_code: code } });

  const t0 = performance.now();
  await write('RT-1');
  const pulse = await c.next((m) => m.event === 'broadcast');
  const latency = performance.now() - t0;
  assert.deepEqual(Object.keys(pulse), ['topic', 'event', 'payload', 'ref']);
  assert.equal(pulse.payload.type, 'broadcast');
  assert.equal(pulse.payload.event, 'db_pulse');
  assert.equal(pulse.payload.payload.table, 'quotes');
  assert.match(pulse.payload.payload.at, /Z$/);
  assert.equal(pulse.ref, null);
  assert.ok(latency < 200, `${latency} ms`);
  console.log(`# figures: committed write to frame ${latency.toFixed(1)} ms`);

  // Writes within 200 ms reach the socket as one signal; the next write
  // after the gap gives the next one.
  await sleep(300);
  const before = c.pulses().length;
  const burstStart = performance.now();
  await Promise.all([write('RT-2'), write('RT-3'), write('RT-4')]);
  await write('RT-5');
  const burstMs = performance.now() - burstStart;
  await sleep(300);
  if (burstMs < 150) assert.equal(c.pulses().length - before, 1, `${burstMs} ms burst`);
  await write('RT-6');
  await c.next((m) => m.event === 'broadcast' && c.pulses().length - before >= 2);

  const quiet = c.pulses().length;
  await p.call('POST', '/rest/v1/quotes', { token: users.sales.access_token, body: { quote_code: 'RT-X', status: 'sent' } });
  await sleep(300);
  assert.equal(c.pulses().length, quiet);
  c.close();
});

test('pulse switches: off, or not to the writer', async () => {
  const adminSock = await connect();
  const salesSock = await connect();
  await adminSock.join(users.admin.access_token);
  await salesSock.join(users.sales.access_token);
  await sleep(250);
  await p.hook('POST', 'config', { pulse_skip_writer: true });
  await p.call('POST', '/rest/v1/quotes', { token: users.admin.access_token, body: { quote_code: 'SW-1' } });
  await salesSock.next((m) => m.event === 'broadcast');
  await sleep(100);
  assert.equal(adminSock.pulses().length, 0);
  await p.hook('POST', 'config', { pulse_skip_writer: false, pulses_enabled: false });
  await sleep(250);
  const n = salesSock.pulses().length;
  await p.call('POST', '/rest/v1/quotes', { token: users.admin.access_token, body: { quote_code: 'SW-2' } });
  await sleep(300);
  assert.equal(salesSock.pulses().length, n);
  await p.hook('POST', 'config', { pulses_enabled: true });
  adminSock.close();
  salesSock.close();
});

test('ws hooks: forced join replies, pushed frames and signals, silence, drops, the log', async () => {
  await p.hook('POST', 'ws/join', { mode: 'error', reason: 'jwt expired', times: 1 });
  await p.hook('POST', 'ws/join', { mode: 'bare', times: 1 });
  const a = await connect();
  assert.deepEqual(await a.join(users.admin.access_token), refused('jwt expired'));
  const b = await connect();
  assert.deepEqual((await b.join(users.admin.access_token)).payload, { status: 'error' });
  const c = await connect();
  assert.deepEqual(await c.join(users.admin.access_token), ok);

  await p.hook('POST', 'ws/send', { frame: { topic: 'realtime:zarem:sync', event: 'phx_close', payload: {}, ref: null } });
  assert.equal((await c.next((m) => m.event === 'phx_close')).topic, 'realtime:zarem:sync');
  await sleep(250);
  await p.hook('POST', 'pulse', { table: 'catalog_items' });
  assert.equal((await c.next((m) => m.event === 'broadcast')).payload.payload.table, 'catalog_items');

  await p.hook('POST', 'ws/silence', { on: true });
  c.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '9' });
  await sleep(200);
  assert.ok(!c.frames.some((f) => f.msg.ref === '9'));
  await p.hook('POST', 'ws/silence', { on: false });

  const log = (await p.hook('GET', 'ws/log')).json;
  assert.ok(log.some((e) => e.direction === 'in' && /"access_token":"#\d+"/.test(e.frame)));
  assert.ok(!JSON.stringify(log).includes(users.admin.access_token));
  await p.hook('DELETE', 'ws/log');
  assert.deepEqual((await p.hook('GET', 'ws/log')).json, []);

  for (const kind of ['close', 'reset']) {
    const s = await connect();
    await s.join(users.sales.access_token);
    const closed = new Promise((resolve) => s.ws.once('close', (code) => resolve(code)));
    await p.hook('POST', 'ws/drop', { user: 'sales@zarem.test', kind });
    const code = await closed;
    assert.equal(code === 1006, kind === 'reset', `${kind}: ${code}`);
  }
  for (const s of [a, b, c]) s.close();
});

test('the channel works over TLS too', async () => {
  const ca = readFileSync(env.CA_FILE);
  const url = `${env.HTTPS_URL}${new URL(p.url).pathname}`;
  const c = await connect({ base: url, ca });
  assert.deepEqual(await c.join(users.admin.access_token), ok);
  c.close();
});
