// The Realtime channel: a Phoenix-style socket per client, the private
// channel "realtime:zarem:sync", heartbeats, token updates, and the change
// signals that the backend's files broadcast after each write.
import pg from 'pg';
import { WebSocketServer } from 'ws';
import * as auth from './auth.mjs';

const TOPIC = 'realtime:zarem:sync';
const PULSE_GAP_MS = 200;

const wss = new WebSocketServer({ noServer: true, perMessageDeflate: false });
let socketSeq = 0;

function realtimeOf(project) {
  if (!project.realtime) {
    project.realtime = { sockets: new Set(), listener: null, silence: false, joinRules: [], log: [] };
  }
  return project.realtime;
}

function scrubFrame(project, text) {
  return String(text).replace(/"access_token"\s*:\s*"([^"]*)"/g, (_, v) => `"access_token":"#${tokenNumber(project, v)}"`);
}

function tokenNumber(project, token) {
  if (!project.tokenNumbers.has(token)) project.tokenNumbers.set(token, project.tokenNumbers.size + 1);
  return project.tokenNumbers.get(token);
}

function sendFrame(project, sock, frame) {
  const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
  const rt = realtimeOf(project);
  rt.log.push({ socket: sock.id, user: sock.userId, direction: 'out', at: new Date().toISOString(), frame: scrubFrame(project, text) });
  if (sock.ws.readyState === sock.ws.OPEN) sock.ws.send(text);
}

const reply = (topic, ref, joinRef, payload) => {
  const out = { topic, event: 'phx_reply', payload, ref };
  if (joinRef !== undefined) out.join_ref = joinRef;
  return out;
};

// Whether the user may receive on the channel, decided by the project's own
// policy function evaluated as that user.
async function mayListen(project, userId) {
  const client = await project.pool.connect();
  try {
    await client.query('BEGIN');
    await client.query('SET LOCAL ROLE authenticated');
    await client.query(
      `SELECT set_config('request.jwt.claims', $1, true), set_config('realtime.topic', 'zarem:sync', true)`,
      [JSON.stringify({ sub: userId, role: 'authenticated' })],
    );
    const { rows } = await client.query('SELECT public.app_may_listen() AS ok');
    return rows[0]?.ok === true;
  } finally {
    await client.query('ROLLBACK').catch(() => {});
    client.release();
  }
}

async function ensureListener(project) {
  const rt = realtimeOf(project);
  if (rt.listener) return;
  const client = new pg.Client({ host: project.dir, user: 'postgres', database: project.db });
  rt.listener = client;
  client.on('error', () => {});
  client.on('notification', (n) => {
    let body;
    try {
      body = JSON.parse(n.payload);
    } catch {
      return;
    }
    if (body.event !== 'db_pulse' || !project.config.pulses_enabled) return;
    const { table, at } = body.payload ?? {};
    broadcast(project, { table, at }, body.sender ?? null);
  });
  await client.connect();
  await client.query('LISTEN zarem_sync');
}

// One signal to every joined socket, at most one per socket every 200 ms:
// a signal inside that gap is not sent, so a burst of writes reaches a
// socket as one signal.
export function broadcast(project, payload, sender) {
  const rt = realtimeOf(project);
  if (rt.silence) return;
  const now = Date.now();
  for (const sock of rt.sockets) {
    if (!sock.joined) continue;
    if (project.config.pulse_skip_writer && sender && sock.userId === sender) continue;
    if (now - sock.lastPulse < PULSE_GAP_MS) continue;
    sock.lastPulse = now;
    sendFrame(project, sock, {
      topic: TOPIC,
      event: 'broadcast',
      payload: { type: 'broadcast', event: 'db_pulse', payload },
      ref: null,
    });
  }
}

async function onJoin(project, sock, msg) {
  const rt = realtimeOf(project);
  const ref = msg.ref ?? null;
  const joinRef = msg.join_ref ?? ref;
  const forced = rt.joinRules.find((r) => r.times > 0);
  if (forced) {
    forced.times -= 1;
    const payload = forced.mode === 'bare' ? { status: 'error' } : { status: 'error', response: { reason: forced.reason ?? 'Unauthorized' } };
    sendFrame(project, sock, reply(TOPIC, ref, joinRef, payload));
    return;
  }
  const token = String(msg.payload?.access_token ?? '');
  const found = token ? await auth.lookupAccess(project, token) : { error: 'invalid' };
  let reason = null;
  if (found.error === 'expired') reason = 'Invalid JWT: token has expired';
  else if (found.error || !(await mayListen(project, found.user.id))) reason = 'Unauthorized';
  if (reason) {
    sendFrame(project, sock, reply(TOPIC, ref, joinRef, { status: 'error', response: { reason } }));
    return;
  }
  sock.userId = found.user.id;
  sock.token = token;
  await ensureListener(project);
  sock.joined = true;
  sendFrame(project, sock, reply(TOPIC, ref, joinRef, { status: 'ok', response: {} }));
}

async function onMessage(project, sock, text) {
  const rt = realtimeOf(project);
  rt.log.push({ socket: sock.id, user: sock.userId, direction: 'in', at: new Date().toISOString(), frame: scrubFrame(project, text) });
  if (rt.silence) return;
  let msg;
  try {
    msg = JSON.parse(text);
  } catch {
    return;
  }
  if (!msg || typeof msg !== 'object') return;
  if (msg.topic === 'phoenix' && msg.event === 'heartbeat') {
    sendFrame(project, sock, reply('phoenix', msg.ref ?? null, undefined, { status: 'ok', response: {} }));
    return;
  }
  if (msg.topic !== TOPIC) return;
  if (msg.event === 'phx_join') return onJoin(project, sock, msg);
  if (msg.event === 'access_token') {
    const token = String(msg.payload?.access_token ?? '');
    if (token) sock.token = token;
    sendFrame(project, sock, reply(TOPIC, msg.ref ?? null, msg.join_ref, { status: 'ok', response: {} }));
    return;
  }
  if (msg.event === 'phx_leave') {
    sock.joined = false;
    sendFrame(project, sock, reply(TOPIC, msg.ref ?? null, msg.join_ref, { status: 'ok', response: {} }));
  }
}

// The upgrade at <prefix>/realtime/v1/websocket?apikey=…&vsn=1.0.0.
export function handleUpgrade(state, req, socket, head, project, query) {
  const key = query.find(([k]) => k === 'apikey')?.[1] ?? req.headers.apikey;
  if (key !== state.key) {
    socket.write('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    socket.destroy();
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    const rt = realtimeOf(project);
    const sock = { id: ++socketSeq, ws, userId: null, token: null, joined: false, lastPulse: 0 };
    rt.sockets.add(sock);
    ws.on('message', (data, isBinary) => {
      state.lastRequest = Date.now();
      if (isBinary) return;
      onMessage(project, sock, data.toString('utf8')).catch((e) => console.error(e));
    });
    ws.on('close', () => {
      rt.sockets.delete(sock);
    });
    ws.on('error', () => {});
  });
}

async function userIdOf(project, who) {
  const { rows } = await project.pool.query(
    `SELECT id FROM auth.users WHERE id::text = $1 OR lower(email) = lower($1)`,
    [String(who ?? '')],
  );
  return rows[0]?.id ?? null;
}

// The ws hooks and POST pulse.
export async function realtimeHook(project, key, body) {
  const rt = realtimeOf(project);
  switch (key) {
    case 'POST /ws/drop': {
      const id = await userIdOf(project, body?.user);
      let n = 0;
      for (const sock of rt.sockets) {
        if (id && sock.userId !== id) continue;
        n++;
        if (body?.kind === 'reset') sock.ws._socket?.resetAndDestroy?.() ?? sock.ws.terminate();
        else sock.ws.close();
      }
      return { status: 200, body: { sockets: n } };
    }
    case 'POST /ws/silence':
      rt.silence = Boolean(body?.on);
      return { status: 200, body: { silence: rt.silence } };
    case 'POST /ws/join':
      rt.joinRules.push({ mode: body?.mode ?? 'error', reason: body?.reason, times: Number(body?.times ?? 1) });
      return { status: 200, body: { rules: rt.joinRules.length } };
    case 'POST /ws/send': {
      let n = 0;
      for (const sock of rt.sockets) {
        if (!sock.joined) continue;
        sendFrame(project, sock, body?.frame ?? {});
        n++;
      }
      return { status: 200, body: { sockets: n } };
    }
    case 'POST /pulse':
      broadcast(project, { table: body?.table ?? 'test', at: new Date().toISOString() }, null);
      return { status: 200, body: { sockets: [...rt.sockets].filter((s) => s.joined).length } };
    case 'GET /ws/log':
      return { status: 200, body: rt.log };
    case 'DELETE /ws/log':
      rt.log.length = 0;
      return { status: 204, body: '' };
    default:
      return null;
  }
}

export function closeRealtime(project) {
  const rt = project.realtime;
  if (!rt) return;
  for (const sock of rt.sockets) sock.ws.terminate();
  rt.listener?.end().catch(() => {});
}
