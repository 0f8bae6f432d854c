// The loopback stand-in for the hosted backend, for tests only.
//
//   node server/main.mjs DIR
//
// DIR is a cluster folder made by pg.sh. The server binds 127.0.0.1 on a free
// port, writes DIR/double.port and DIR/double.pid, and serves one project per
// POST /__test/projects under /p/<n>/. It holds no rule of its own: each
// request runs as its caller in PostgreSQL, under the backend's files.
// It stops itself (and the cluster) after 10 minutes without a request, or
// when DIR disappears, so an interrupted test run leaves nothing behind.
import http from 'node:http';
import https from 'node:https';
import { writeFileSync, renameSync, existsSync, readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import pg from 'pg';
import { HttpError, pgError, splitTarget, parseQuery } from './query.mjs';
import { resourceOf, functionsOf, handleTable, handleRpc, mapPgError } from './rest.mjs';
import * as auth from './auth.mjs';
import { handleHook } from './hooks.mjs';
import { handleStorage } from './storage.mjs';
import { handleUpgrade, realtimeHook, closeRealtime } from './realtime.mjs';

// Ids are 64-bit: numbers while exact, else text.
pg.types.setTypeParser(20, (v) => {
  const n = Number(v);
  return Number.isSafeInteger(n) ? n : v;
});

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DIR = process.argv[2];
if (!DIR || !existsSync(DIR)) {
  console.error('usage: node server/main.mjs DIR (a folder made by pg.sh start)');
  process.exit(2);
}
const IDLE_LIMIT_MS = Number(process.env.ZAREM_DOUBLE_IDLE_MS ?? 10 * 60 * 1000);

const state = {
  key: `zarem_pk_${randomBytes(18).toString('base64url')}`,
  port: 0,
  projects: new Map(),
  nextProject: 1,
  lastRequest: Date.now(),
  sockets: new Set(),
};

const admin = new pg.Pool({ host: DIR, user: 'postgres', database: 'postgres', max: 2 });
// The cluster's server, remembered so it can be ended even when its folder
// has been removed under it.
const pgPid = Number(readFileSync(path.join(DIR, 'data', 'postmaster.pid'), 'utf8').split('\n')[0]);

function writeAtomic(file, text) {
  writeFileSync(`${file}.tmp`, text, { mode: 0o600 });
  renameSync(`${file}.tmp`, file);
}

function defaultConfig() {
  return {
    access_ttl_s: 3600,
    server_timestamps: true,
    strict_bulk_keys: false,
    email_confirm_required: false,
    pulses_enabled: true,
    pulse_skip_writer: false,
    // A project that runs for minutes (the concurrent installations) makes
    // hundreds of thousands of requests: kept whole with their replies they
    // outgrow the server's heap and end it, and every test still running
    // with it. So the log is off unless a test asks for it (the "config"
    // hook); off, the rules still apply, only the log is not kept.
    log_requests: false,
  };
}

async function createProject() {
  const n = state.nextProject++;
  const db = `p${n}`;
  await admin.query(`CREATE DATABASE ${db} TEMPLATE zarem_template`);
  const project = {
    n,
    db,
    dir: DIR,
    prefix: `/p/${n}`,
    // A connection per request in flight, as the hosted service's pooler
    // gives: with a small pool, 64 calls waiting on a lock held every
    // connection and a trivial request of the same project queued behind
    // them for tens of seconds, so a load test measured the double. Idle
    // connections close after a second, so a quiet project holds none.
    pool: new pg.Pool({ host: DIR, user: 'postgres', database: db, max: 80, idleTimeoutMillis: 1000 }),
    resources: new Map(),
    roleSettings: new Map(),
    config: defaultConfig(),
    clock: {},
    log: [],
    seq: 0,
    tokenNumbers: new Map(),
    fails: [],
    drops: [],
    whens: [],
    recoveries: [],
    matchCounts: new Map(),
    realtime: null,
  };
  project.pool.on('error', () => {});
  state.projects.set(n, project);
  return project;
}

// The number a token is shown as in the log: its order of first appearance.
function tokenNumber(project, token) {
  if (!project.tokenNumbers.has(token)) project.tokenNumbers.set(token, project.tokenNumbers.size + 1);
  return project.tokenNumbers.get(token);
}

function bearerOf(headers) {
  const m = /^Bearer\s+(.+)$/i.exec(String(headers.authorization ?? ''));
  return m ? m[1].trim() : null;
}

function logHeaders(project, headers) {
  const out = {};
  for (const [k, v] of Object.entries(headers)) {
    if (k === 'apikey') out.apikey = v === state.key ? 'present' : 'present (wrong)';
    else if (k === 'authorization') {
      const token = bearerOf(headers);
      out.authorization = token ? `bearer #${tokenNumber(project, token)}` : 'present';
    } else if (['content-type', 'accept', 'prefer', 'content-length'].includes(k)) out[k] = v;
  }
  if (!('apikey' in out)) out.apikey = 'absent';
  if (!('authorization' in out)) out.authorization = 'absent';
  return out;
}

// Tokens found in a body or reply are replaced by their numbers, so the log
// never holds one.
function scrub(project, text) {
  if (!text) return text;
  return text.replace(/"(access_token|refresh_token)"\s*:\s*"([^"]*)"/g, (_, k, v) => `"${k}":"#${tokenNumber(project, v)}"`);
}

function matches(project, rule, req, subPath) {
  const m = rule.match ?? {};
  if (m.method && m.method.toUpperCase() !== req.method) return false;
  if (m.path_prefix && !subPath.startsWith(m.path_prefix)) return false;
  if (m.query_contains && !req.rawQuery.includes(m.query_contains)) return false;
  rule.seen = (rule.seen ?? 0) + 1;
  if (m.nth && rule.seen < m.nth) return false;
  return true;
}

// The statements of `when` rules whose request this is, run as the superuser
// before the request itself, so another user's write lands at an exact point
// of a client's run. Every rule sees every request (unlike fail and drop,
// where the first matching rule takes it). Null, or the first error's text.
async function runWhens(project, req, subPath) {
  for (const rule of project.whens) {
    if (rule.times <= 0) continue;
    if (!matches(project, rule, req, subPath)) continue;
    rule.times -= 1;
    try {
      await project.pool.query(String(rule.sql ?? ''), rule.params ?? []);
    } catch (e) {
      return e.message;
    } finally {
      project.resources.clear();
      project.roleSettings.clear();
    }
  }
  return null;
}

function takeRule(project, list, req, subPath) {
  for (const rule of list) {
    if (rule.times <= 0) continue;
    if (matches(project, rule, req, subPath)) {
      rule.times -= 1;
      return rule;
    }
  }
  return null;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One REST request, in one transaction as the caller.
async function runAsCaller(project, caller, fn) {
  const client = await project.pool.connect();
  let broken = false;
  try {
    const role = caller ? 'authenticated' : 'anon';
    await client.query('BEGIN');
    await client.query(`SET LOCAL ROLE ${role}`);
    // As the hosted REST layer, the request role's own settings (ALTER ROLE
    // … SET, e.g. its statement time-out) hold for the request; the
    // database's own entry for the role wins over the cluster-wide one.
    if (!project.roleSettings.has(role)) {
      const { rows } = await client.query(
        `SELECT s.setconfig FROM pg_catalog.pg_db_role_setting s
          WHERE s.setrole = (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = $1)
            AND s.setdatabase IN (0, (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()))
          ORDER BY s.setdatabase`,
        [role],
      );
      const settings = new Map();
      for (const r of rows) {
        for (const item of r.setconfig ?? []) {
          const eq = item.indexOf('=');
          if (eq > 0) settings.set(item.slice(0, eq), item.slice(eq + 1));
        }
      }
      project.roleSettings.set(role, [...settings]);
    }
    for (const [name, value] of project.roleSettings.get(role)) {
      await client.query('SELECT set_config($1, $2, true)', [name, value]);
    }
    // The project honours the clock settings only because this session was
    // opened by a superuser; a request role setting them itself moves nothing.
    await client.query(
      `SELECT set_config('request.jwt.claims', $1, true),
              set_config('app.clock_offset_ms', $2, true),
              set_config('app.clock_frozen_at', $3, true),
              set_config('app.keep_client_timestamps', $4, true)`,
      [
        JSON.stringify(caller ? { sub: caller.id, email: caller.email, role: 'authenticated' } : { role: 'anon' }),
        String(project.clock.offset_ms ?? ''),
        String(project.clock.frozen_at ?? ''),
        project.config.server_timestamps ? '' : 'on',
      ],
    );
    const run = async (sql, params) => (await client.query(sql, params)).rows[0]?.body ?? null;
    const out = await fn(run);
    await client.query('COMMIT');
    return out;
  } catch (e) {
    await client.query('ROLLBACK').catch(() => {
      broken = true;
    });
    throw e;
  } finally {
    client.release(broken);
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function send(res, status, body, contentType = 'application/json; charset=utf-8') {
  // Raw bytes (a Storage object) go out as they are; the log notes their size.
  if (Buffer.isBuffer(body)) {
    res.writeHead(status, { 'Content-Type': contentType, 'Content-Length': body.length });
    res.end(body);
    return `(${body.length} bytes)`;
  }
  const text = body === undefined || body === null ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  if (status === 204 || text === '') {
    res.writeHead(status);
    res.end();
  } else {
    res.writeHead(status, { 'Content-Type': contentType, 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  }
  return text;
}

function requireKey(headers, queryKey) {
  const key = headers.apikey ?? queryKey;
  if (key === undefined || key === '') throw new HttpError(401, { message: 'No API key found in request' });
  if (key !== state.key) throw new HttpError(401, { message: 'Invalid API key' });
}

const jwtError = (message) => new HttpError(401, { code: 'PGRST301', details: null, hint: null, message });

async function callerOf(project, headers) {
  const token = bearerOf(headers);
  if (!token) return null;
  const found = await auth.lookupAccess(project, token);
  if (found.error === 'expired') throw jwtError('JWT expired');
  if (found.error) throw jwtError('JWT invalid');
  return found.user;
}

async function handleProject(project, req, subPath, ctx) {
  if (subPath.startsWith('/__test/')) return handleHook(project, subPath.slice('/__test'.length), ctx, state);

  if (subPath.startsWith('/auth/v1/')) {
    requireKey(req.headers);
    const route = subPath.slice('/auth/v1'.length);
    const grant = ctx.query.find(([k]) => k === 'grant_type')?.[1];
    if (req.method === 'POST' && route === '/token' && grant === 'password') {
      return { status: 200, body: await auth.signInWithPassword(project, ctx.json()) };
    }
    if (req.method === 'POST' && route === '/token' && grant === 'refresh_token') {
      return { status: 200, body: await auth.refresh(project, ctx.json()) };
    }
    if (req.method === 'POST' && route === '/signup') return { status: 200, body: await auth.signUp(project, ctx.json()) };
    if (req.method === 'POST' && route === '/logout') {
      const token = bearerOf(req.headers);
      if (!token) throw new HttpError(401, { code: 401, error_code: 'no_authorization', msg: 'This endpoint requires a Bearer token' });
      await auth.logout(project, token);
      return { status: 204, body: '' };
    }
    if (req.method === 'POST' && route === '/recover') {
      project.recoveries.push({ email: String(ctx.json()?.email ?? ''), at: new Date().toISOString() });
      return { status: 200, body: {} };
    }
    throw new HttpError(404, { code: 404, error_code: 'not_found', msg: 'Not found' });
  }

  if (subPath.startsWith('/rest/v1/')) {
    requireKey(req.headers);
    const caller = await callerOf(project, req.headers);
    const rest = subPath.slice('/rest/v1/'.length);
    try {
      if (rest.startsWith('rpc/')) {
        if (req.method !== 'POST') throw pgError(405, 'PGRST117', `Unsupported HTTP method: ${req.method}`);
        const name = decodeURIComponent(rest.slice(4));
        const candidates = await functionsOf(project, name);
        return await runAsCaller(project, caller, (run) => handleRpc({ ...ctx, project, run }, name, candidates));
      }
      const name = decodeURIComponent(rest);
      const resource = await resourceOf(project, name);
      if (!resource) {
        throw pgError(404, '42P01', `relation "public.${name}" does not exist`);
      }
      return await runAsCaller(project, caller, (run) => handleTable({ ...ctx, project, run }, resource, req.method));
    } catch (e) {
      if (e instanceof HttpError) throw e;
      if (e?.code) throw mapPgError(e, Boolean(caller));
      throw e;
    }
  }
  if (subPath.startsWith('/storage/v1/')) {
    requireKey(req.headers);
    const caller = await callerOf(project, req.headers);
    return handleStorage({ ...ctx, project }, subPath.slice('/storage/v1'.length), runAsCaller, caller);
  }
  throw new HttpError(404, { message: 'Not found' });
}

async function handle(req, res) {
  state.lastRequest = Date.now();
  const { path: rawPath, rawQuery } = splitTarget(req.url);
  req.rawQuery = rawQuery;
  const body = await readBody(req);

  // The root: only making projects.
  if (rawPath === '/__test/projects' && req.method === 'POST') {
    const project = await createProject();
    return send(res, 201, {
      n: project.n,
      url: `http://127.0.0.1:${state.port}${project.prefix}`,
      https_url: state.httpsPort ? `https://localhost:${state.httpsPort}${project.prefix}` : null,
      https_other_url: state.httpsOtherPort ? `https://localhost:${state.httpsOtherPort}${project.prefix}` : null,
      publishable_key: state.key,
    });
  }
  const m = /^\/p\/(\d+)(\/.*)?$/.exec(rawPath);
  const project = m && state.projects.get(Number(m[1]));
  if (!project) return send(res, 404, { message: 'No such project' });
  const subPath = m[2] ?? '/';
  const isHook = subPath.startsWith('/__test/');

  let entry = null;
  let dropAfter = null;
  let holdAnswer = 0;
  const cut = (status) => {
    entry.status = status;
    entry.reply = dropAfter.kind === 'tcp' ? '(reset after the request ran)' : '(closed after the request ran)';
    if (dropAfter.kind === 'tcp') req.socket.resetAndDestroy();
    else req.socket.destroy();
  };
  if (!isHook) {
    const seq = ++project.seq;
    if (project.config.log_requests) {
      entry = {
        seq,
        time: new Date().toISOString(),
        method: req.method,
        path: rawPath,
        raw_query: rawQuery,
        query: [],
        headers: logHeaders(project, req.headers),
        body: scrub(project, body.toString('utf8')),
        status: null,
        reply: null,
      };
      project.log.push(entry);
    } else {
      entry = { seq, unlogged: true };
    }

    const drop = takeRule(project, project.drops, req, subPath);
    // An "after" rule lets the request run and commit, and cuts the
    // connection where the answer would go.
    if (drop?.after) dropAfter = drop;
    else if (drop) {
      entry.status = 0;
      entry.reply = drop.kind === 'tcp' ? '(reset)' : '(closed)';
      if (drop.kind === 'tcp') req.socket.resetAndDestroy();
      else req.socket.destroy();
      return;
    }
    const whenError = await runWhens(project, req, subPath);
    if (whenError !== null) {
      entry.status = 500;
      entry.reply = send(res, 500, { message: `when: ${whenError}` });
      return;
    }
    const fail = takeRule(project, project.fails, req, subPath);
    if (fail) {
      if (fail.delay_ms) await sleep(fail.delay_ms);
      // The request runs and commits; its answer waits (a client killed
      // meanwhile never learns what the server did).
      if (fail.hold_answer_ms) holdAnswer = fail.hold_answer_ms;
      if (fail.status) {
        entry.status = fail.status;
        const text = typeof fail.body === 'string' ? fail.body : JSON.stringify(fail.body ?? {});
        entry.reply = scrub(project, send(res, fail.status, text, fail.content_type ?? 'application/json; charset=utf-8'));
        return;
      }
    }
  }

  let ctx;
  try {
    const query = parseQuery(rawQuery);
    if (entry) entry.query = query;
    ctx = {
      query,
      headers: req.headers,
      body,
      json() {
        if (!body.length) return null;
        try {
          return JSON.parse(body.toString('utf8'));
        } catch {
          throw pgError(400, 'PGRST102', 'Empty or invalid json');
        }
      },
      req,
      res,
    };
    const out = await handleProject(project, req, subPath, ctx);
    if (out === undefined) return; // the handler answered itself (WebSocket)
    if (holdAnswer) {
      if (entry) entry.ran = true;
      await sleep(holdAnswer);
    }
    if (dropAfter) return cut(out.status);
    const text = send(res, out.status, out.body, out.contentType);
    if (entry && !entry.unlogged) {
      entry.status = out.status;
      entry.reply = scrub(project, text);
    }
  } catch (e) {
    const status = e instanceof HttpError ? e.status : 500;
    const payload = e instanceof HttpError ? e.body : { code: 'XX000', details: null, hint: null, message: String(e?.message ?? e) };
    if (!(e instanceof HttpError)) console.error(e);
    if (dropAfter) return cut(status);
    const text = res.headersSent ? '' : send(res, status, payload);
    if (entry && !entry.unlogged) {
      entry.status = status;
      entry.reply = scrub(project, text);
    }
  }
}

// Stops the server and the cluster, once.
let stopping = false;
async function stopAll(reason) {
  if (stopping) return;
  stopping = true;
  console.error(`cloud double: stopping (${reason})`);
  for (const s of state.sockets) s.destroy();
  for (const srv of servers) srv.close();
  for (const p of state.projects.values()) {
    closeRealtime(p);
    await p.pool.end().catch(() => {});
  }
  await admin.end().catch(() => {});
  if (existsSync(DIR)) {
    spawnSync(path.join(HERE, '..', 'pg.sh'), ['stop', DIR], { stdio: 'inherit' });
  } else {
    try {
      process.kill(pgPid, 'SIGINT'); // PostgreSQL's fast shutdown
    } catch {
      // already gone
    }
  }
  process.exit(0);
}
state.stopAll = stopAll;

const onRequest = (req, res) => {
  handle(req, res).catch((e) => {
    console.error(e);
    if (!res.headersSent) send(res, 500, { message: 'internal error' });
  });
};

// The Realtime upgrade of any listener, under a project's prefix.
const onUpgrade = (req, socket, head) => {
  state.lastRequest = Date.now();
  const { path: rawPath, rawQuery } = splitTarget(req.url);
  const m = /^\/p\/(\d+)\/realtime\/v1\/websocket$/.exec(rawPath);
  const project = m && state.projects.get(Number(m[1]));
  if (!project) {
    socket.write('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    socket.destroy();
    return;
  }
  let query;
  try {
    query = parseQuery(rawQuery);
  } catch {
    query = [];
  }
  handleUpgrade(state, req, socket, head, project, query);
};

function track(server) {
  server.on('connection', (s) => {
    state.sockets.add(s);
    s.on('close', () => state.sockets.delete(s));
  });
  server.on('secureConnection', (s) => {
    state.sockets.add(s);
    s.on('close', () => state.sockets.delete(s));
  });
  server.on('upgrade', onUpgrade);
  server.on('clientError', (_e, s) => s.destroy());
  return server;
}

const listen = (server) =>
  new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });

const server = track(http.createServer(onRequest));
const servers = [server];
state.realtimeHook = realtimeHook;

// HTTPS: two listeners with certificates of the run's own test CA, one for
// "localhost" and one for another name, so host-name checks are proven.
const tlsDir = path.join(DIR, 'tls');
const tlsFor = (name) => ({
  key: readFileSync(path.join(tlsDir, `${name}.key`)),
  cert: readFileSync(path.join(tlsDir, `${name}.pem`)),
});

(async () => {
  state.port = await listen(server);
  const ports = { port: state.port };
  if (existsSync(path.join(tlsDir, 'localhost.pem'))) {
    const main = track(https.createServer(tlsFor('localhost'), onRequest));
    const other = track(https.createServer(tlsFor('other'), onRequest));
    servers.push(main, other);
    ports.https_port = await listen(main);
    ports.https_other_port = await listen(other);
    state.httpsPort = ports.https_port;
    state.httpsOtherPort = ports.https_other_port;
  }
  writeAtomic(path.join(DIR, 'double.pid'), `${process.pid}\n`);
  writeAtomic(path.join(DIR, 'double.key'), `${state.key}\n`);
  if (ports.https_port) {
    writeAtomic(path.join(DIR, 'double.https_port'), `${ports.https_port}\n`);
    writeAtomic(path.join(DIR, 'double.https_other_port'), `${ports.https_other_port}\n`);
  }
  // Written last: double.sh waits for it.
  writeAtomic(path.join(DIR, 'double.port'), `${state.port}\n`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

setInterval(() => {
  if (!existsSync(DIR)) stopAll('its folder is gone');
  else if (Date.now() - state.lastRequest > IDLE_LIMIT_MS) stopAll('no request for too long');
}, 500).unref();
process.on('SIGTERM', () => stopAll('SIGTERM'));
process.on('SIGINT', () => stopAll('SIGINT'));
