// The server's stamps cannot be chosen by a caller. A caller of each role
// signs in through the platform's gateway, takes on its request role, sets
// the double's clock settings in its own transaction and writes: every stamp
// and every server time it reads is still the real clock's.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
beforeEach(async () => {
  s = await scenario();
});
afterEach(async () => {
  await s.p.drop();
});

const SETTINGS = [
  ['app.keep_client_timestamps', 'on'],
  ['app.clock_frozen_at', '2001-01-01T00:00:00Z'],
  ['app.clock_offset_ms', String(-10 * 365 * 86400000)],
];
const STALE = '2000-01-01T00:00:00Z';

// What each role writes that the server stamps: a quotation inserted and
// one updated (those who may), and its own profile. Anon may do none of it.
const ROLES = {
  admin: { quote: 'qSales2', profile: true },
  manager: { quote: 'qSales2', profile: true },
  sales: { quote: 'qSales', profile: true },
  purchasing: { profile: true },
  accountant: { profile: true },
  anon: {},
};

function statements(who, role) {
  const { u, r } = s;
  const all = [
    ['app_now', `SELECT public.app_now() AS at`, [], 'app_now'],
    ['server time', `SELECT (public.get_server_utc_now() #>> '{}')::timestamptz AS at`, [], 'server'],
    [
      'quote insert',
      `INSERT INTO public.quotes (quote_code, created_at, updated_at) VALUES ('BG-CLOCK', $1, $1)
       RETURNING created_at, updated_at`,
      [STALE],
      'quote',
    ],
    [
      'quote update',
      `UPDATE public.quotes SET notes = 'lùi giờ', updated_at = $2 WHERE id = $1 RETURNING created_at, updated_at`,
      [r[role.quote ?? 'qSales'], STALE],
      'quote',
    ],
    [
      'profile update',
      `UPDATE public.user_profiles SET full_name = 'Tên mới', updated_at = $2, created_at = $2 WHERE id = $1
       RETURNING created_at, updated_at`,
      [u[who] ?? u.sales, STALE],
      'profile',
    ],
  ];
  const may = { app_now: who !== 'anon', server: who !== 'anon', quote: !!role.quote, profile: !!role.profile };
  return all.map(([name, text, params, kind]) => ({ name, text, params, allowed: may[kind] }));
}

test('a request-role caller cannot choose the stamps or the time the server gives', async () => {
  const gateway = s.p.client('authenticator');
  await gateway.connect();
  const failures = [];
  for (const [who, role] of Object.entries(ROLES)) {
    for (const [setting, value] of SETTINGS) {
      const label = `${who}, ${setting} = ${value}`;
      const before = Date.now();
      await gateway.query('BEGIN');
      try {
        if (who === 'anon') {
          await gateway.query('SET LOCAL ROLE anon');
        } else {
          await gateway.query('SET LOCAL ROLE authenticated');
          await gateway.query(`SELECT set_config('request.jwt.claims', $1, true)`, [
            JSON.stringify({ sub: s.u[who], role: 'authenticated' }),
          ]);
        }
        await gateway.query(`SELECT set_config($1, $2, true)`, [setting, value]);
        for (const st of statements(who, role)) {
          await gateway.query('SAVEPOINT st');
          let rows;
          try {
            rows = (await gateway.query(st.text, st.params)).rows;
            await gateway.query('RELEASE SAVEPOINT st');
          } catch (e) {
            await gateway.query('ROLLBACK TO SAVEPOINT st');
            if (st.allowed || e.code !== '42501') failures.push(`${label}: ${st.name}: ${e.code} ${e.message}`);
            continue;
          }
          // Refused by the row policies: nothing written, nothing stamped.
          if (!st.allowed) {
            if (rows.length) failures.push(`${label}: ${st.name} was not refused`);
            continue;
          }
          if (rows.length !== 1) {
            failures.push(`${label}: ${st.name} answered ${rows.length} rows`);
            continue;
          }
          const after = Date.now();
          // The real clock, give or take a little.
          for (const [column, at] of Object.entries(rows[0])) {
            const t = at.getTime();
            if (t < before - 5000 || t > after + 5000) {
              failures.push(`${label}: ${st.name}: ${column} = ${at.toISOString()}`);
            }
          }
        }
      } finally {
        await gateway.query('ROLLBACK');
      }
    }
  }
  assert.deepEqual(failures, []);
});
