// The double's auth service: sign-in, both sign-up modes, single-use refresh
// tokens, sign-out and recovery, as request tables.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { TestProject } from '../support/double_client.mjs';

let p;
before(async () => {
  p = await TestProject.create();
  await p.seed({ users: [{ email: 'An.Admin@zarem.test', password: 'matkhau123', role: 'admin', full_name: 'An' }] });
});

const signIn = (email, password, opts = {}) =>
  p.call('POST', '/auth/v1/token?grant_type=password', { body: { email, password }, ...opts });
const refresh = (token) => p.call('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: token } });
const restGet = (token) => p.call('GET', '/rest/v1/user_profiles?select=id', { token });

test('password sign-in: the token pair and the user; bad credentials refused', async () => {
  const ok = await signIn('an.admin@ZAREM.test', 'matkhau123');
  assert.equal(ok.status, 200, ok.raw);
  assert.deepEqual(Object.keys(ok.json).slice(0, 4), ['access_token', 'refresh_token', 'token_type', 'expires_in']);
  assert.equal(ok.json.expires_in, 3600);
  assert.equal(ok.json.user.email, 'An.Admin@zarem.test');
  assert.equal(ok.json.user.user_metadata.full_name, 'An');
  assert.equal(ok.json.user.identities.length, 1);
  assert.equal((await restGet(ok.json.access_token)).status, 200);

  const bad = { error: 'invalid_grant', error_description: 'Invalid login credentials' };
  const cases = [
    ['an.admin@zarem.test', 'sai-mat-khau'],
    ['nobody@zarem.test', 'matkhau123'],
    ['', ''],
  ];
  for (const [email, password] of cases) {
    const res = await signIn(email, password);
    assert.deepEqual([res.status, res.json], [400, bad], email);
  }
});

test('the key is needed on every auth endpoint', async () => {
  const targets = ['/auth/v1/token?grant_type=password', '/auth/v1/signup', '/auth/v1/token?grant_type=refresh_token', '/auth/v1/logout', '/auth/v1/recover'];
  for (const target of targets) {
    for (const [key, message] of [
      [null, 'No API key found in request'],
      ['sai', 'Invalid API key'],
    ]) {
      const res = await p.call('POST', target, { key, body: {} });
      assert.deepEqual([res.status, res.json], [401, { message }], `${target} ${key}`);
    }
  }
});

test('sign-up with auto-confirm: tokens, a locked Sales profile; a repeat is refused', async () => {
  const res = await p.call('POST', '/auth/v1/signup', {
    body: { email: 'moi@zarem.test', password: '123456', data: { full_name: 'Mới' } },
  });
  assert.equal(res.status, 200, res.raw);
  assert.ok(res.json.access_token && res.json.refresh_token);
  assert.equal(res.json.user.identities.length, 1);
  const [profile] = await p.sql('SELECT role, active, full_name FROM public.user_profiles WHERE id = $1', [res.json.user.id]);
  assert.deepEqual(profile, { role: 'sales', active: false, full_name: 'Mới' });

  const cases = [
    ['MOI@zarem.test', '123456', 422, { code: 422, error_code: 'user_already_exists', msg: 'User already registered' }],
    ['ngan@zarem.test', '12345', 422, { code: 422, error_code: 'weak_password', msg: 'Password should be at least 6 characters.' }],
  ];
  for (const [email, password, status, body] of cases) {
    const r = await p.call('POST', '/auth/v1/signup', { body: { email, password } });
    assert.deepEqual([r.status, r.json], [status, body], email);
  }
});

test('sign-up needing confirmation: no tokens, then an unconfirmed sign-in, then confirmed', async () => {
  await p.hook('POST', 'config', { email_confirm_required: true });
  try {
    const res = await p.call('POST', '/auth/v1/signup', { body: { email: 'cho@zarem.test', password: 'matkhau1' } });
    assert.equal(res.status, 200);
    assert.deepEqual(Object.keys(res.json), ['user']);
    assert.equal(res.json.user.identities.length, 1);
    const again = await p.call('POST', '/auth/v1/signup', { body: { email: 'cho@zarem.test', password: 'matkhau1' } });
    assert.deepEqual([again.status, again.json.user.identities], [200, []]);

    const early = await signIn('cho@zarem.test', 'matkhau1');
    assert.equal(early.status, 400);
    assert.match(early.raw, /Email not confirmed/);
    await p.hook('POST', 'auth/confirm', { email: 'CHO@zarem.test' });
    assert.equal((await signIn('cho@zarem.test', 'matkhau1')).status, 200);
  } finally {
    await p.hook('POST', 'config', { email_confirm_required: false });
  }
});

test('refresh tokens are single-use; a revoked session refreshes no more', async () => {
  const first = (await signIn('an.admin@zarem.test', 'matkhau123')).json;
  const second = await refresh(first.refresh_token);
  assert.equal(second.status, 200);
  assert.notEqual(second.json.access_token, first.access_token);
  assert.equal(second.json.user.email, 'An.Admin@zarem.test');

  const spent = { error: 'invalid_grant', error_description: 'Invalid Refresh Token: Refresh Token Not Found' };
  const cases = [first.refresh_token, 'không-có', ''];
  for (const token of cases) {
    const res = await refresh(token);
    assert.deepEqual([res.status, res.json], [400, spent], token);
  }
  // The new pair works, and so does its own refresh once.
  assert.equal((await restGet(second.json.access_token)).status, 200);
  const third = await refresh(second.json.refresh_token);
  assert.equal(third.status, 200);

  await p.hook('POST', 'token/revoke', { user: 'an.admin@zarem.test' });
  assert.deepEqual((await refresh(third.json.refresh_token)).json, spent);
});

test('sign-out ends the session: its tokens are refused everywhere', async () => {
  const s = (await signIn('an.admin@zarem.test', 'matkhau123')).json;
  const refreshed = (await refresh(s.refresh_token)).json;
  const other = (await signIn('an.admin@zarem.test', 'matkhau123')).json;
  const out = await p.call('POST', '/auth/v1/logout', { token: refreshed.access_token });
  assert.deepEqual([out.status, out.raw], [204, '']);
  for (const token of [s.access_token, refreshed.access_token]) {
    assert.equal((await restGet(token)).json.message, 'JWT invalid');
  }
  assert.equal((await refresh(refreshed.refresh_token)).status, 400);
  // Another sign-in of the same user is not touched.
  assert.equal((await restGet(other.access_token)).status, 200);
});

test('recovery answers {} for any address and records it', async () => {
  for (const email of ['an.admin@zarem.test', 'ai.do@zarem.test']) {
    const res = await p.call('POST', '/auth/v1/recover', { body: { email } });
    assert.deepEqual([res.status, res.json], [200, {}]);
  }
  const recorded = (await p.hook('GET', 'auth/recoveries')).json.map((r) => r.email);
  assert.deepEqual(recorded, ['an.admin@zarem.test', 'ai.do@zarem.test']);
});
