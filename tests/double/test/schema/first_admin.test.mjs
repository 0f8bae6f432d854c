// The first Admin of a new project: an account makes itself the Admin only
// while no active Admin exists, only its own profile, and of two callers at
// once exactly one wins.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { Project } from '../support/pg_fixture.mjs';

let p;
beforeEach(async () => {
  p = await Project.create();
});
afterEach(async () => {
  await p.drop();
});

const profiles = async () =>
  Object.fromEntries(
    (await p.sql('SELECT id, role, active FROM public.user_profiles ORDER BY id')).map((r) => [r.id, [r.role, r.active]]),
  );
const open = async (id) => (await p.q(id, 'SELECT public.first_admin_claim_open() AS open'))[0].open;
const claim = async (id) => {
  try {
    const [row] = await p.q(id, 'SELECT public.claim_first_admin() AS r');
    return row.r;
  } catch (e) {
    return `${e.code} ${e.message}`;
  }
};
const TAKEN =
  '42501 Dự án Cloud đã có Quản trị viên (Admin) đang hoạt động. Vui lòng liên hệ Admin để được mở khóa tài khoản.';

test('on a project without an active Admin the caller becomes its Admin, and nobody after it', async () => {
  const owner = await p.user('sales', { active: false });
  const other = await p.user('sales', { active: false });
  // A locked Admin left over counts as no Admin.
  const lockedAdmin = await p.user('admin', { active: false });
  assert.equal(await open(owner), true);
  assert.equal(await open(other), true);

  assert.deepEqual(await claim(owner), { id: owner, role: 'admin', active: true });
  const after = await profiles();
  assert.deepEqual(after[owner], ['admin', true]);
  assert.deepEqual(after[other], ['sales', false], 'no other profile changes');
  assert.deepEqual(after[lockedAdmin], ['admin', false]);

  const cases = [
    { name: 'the second account', id: other },
    { name: 'the Admin itself again', id: owner },
    { name: 'the locked Admin', id: lockedAdmin },
  ];
  for (const c of cases) {
    assert.equal(await open(c.id), false, c.name);
    assert.equal(await claim(c.id), TAKEN, c.name);
  }
  assert.deepEqual(await profiles(), after);
});

test('an existing active Admin closes the door for locked and active accounts of every role', async () => {
  await p.user('admin');
  const before = await profiles();
  for (const [role, active] of [
    ['sales', false],
    ['manager', true],
    ['accountant', true],
    ['purchasing', false],
  ]) {
    const id = await p.user(role, { active });
    assert.equal(await open(id), false, `${role} ${active}`);
    assert.equal(await claim(id), TAKEN, `${role} ${active}`);
    const now = await profiles();
    assert.deepEqual(now[id], [role, active]);
  }
  for (const [id, v] of Object.entries(before)) assert.deepEqual((await profiles())[id], v);
});

test('an anonymous caller, a caller without a profile and a repeatable-read caller get nothing', async () => {
  const ghost = await p.user('sales', { active: false });
  await p.sql('DELETE FROM public.user_profiles WHERE id = $1', [ghost]);
  assert.equal(await open(ghost), false);
  assert.match(await claim(ghost), /^42501 Không tìm thấy hồ sơ/);

  const c = p.client();
  await c.connect();
  await c.query('BEGIN');
  await c.query('SET LOCAL ROLE anon');
  await assert.rejects(c.query('SELECT public.claim_first_admin()'), /permission denied for function/);
  await c.query('ROLLBACK');

  const owner = await p.user('sales', { active: false });
  await c.query('BEGIN ISOLATION LEVEL REPEATABLE READ');
  await c.query('SET LOCAL ROLE authenticated');
  await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [JSON.stringify({ sub: owner, role: 'authenticated' })]);
  await assert.rejects(c.query('SELECT public.claim_first_admin()'), (e) => e.code === '25001');
  await c.query('ROLLBACK');
  assert.deepEqual((await profiles())[owner], ['sales', false]);
});

test('of two accounts claiming at the same moment exactly one becomes Admin', async () => {
  for (let round = 0; round < 5; ++round) {
    await p.sql(`UPDATE public.user_profiles SET role = 'sales', active = false`);
    const a = await p.user('sales', { active: false });
    const b = await p.user('sales', { active: false });
    const ca = p.client();
    const cb = p.client();
    await ca.connect();
    await cb.connect();
    // A holds its claim open while B's starts; B must wait and then lose.
    const begin = async (c, id) => {
      await c.query('BEGIN');
      await c.query('SET LOCAL ROLE authenticated');
      await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [JSON.stringify({ sub: id, role: 'authenticated' })]);
    };
    await begin(ca, a);
    await begin(cb, b);
    await ca.query('SELECT public.claim_first_admin()');
    const second = cb.query('SELECT public.claim_first_admin()').then(
      () => 'ok',
      (e) => e.message,
    );
    await new Promise((r) => setTimeout(r, 100));
    await ca.query('COMMIT');
    assert.equal(`42501 ${await second}`, TAKEN, `round ${round}`);
    await cb.query('ROLLBACK');
    const now = await profiles();
    assert.deepEqual(now[a], ['admin', true]);
    assert.deepEqual(now[b], ['sales', false]);
    await ca.end();
    await cb.end();
  }
});
