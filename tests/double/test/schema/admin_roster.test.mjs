// A project never loses its last active Admin to requests: two Admins
// locking or demoting each other at the same moment leave one of them an
// active Admin, so the first-Admin claim stays shut for a stranger.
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

const activeAdmins = async () =>
  (await p.sql(`SELECT count(*)::int AS n FROM public.user_profiles WHERE role = 'admin' AND active`))[0].n;

const CHANGES = [
  { name: 'lock', set: 'active = false' },
  { name: 'demote', set: `role = 'sales'` },
  { name: 'demote to manager', set: `role = 'manager'` },
];

// Each caller on a connection of its own, as two requests of the REST layer.
async function sessions(n) {
  const out = [];
  for (let i = 0; i < n; ++i) {
    const c = p.client();
    await c.connect();
    out.push(c);
  }
  return out;
}

const attempt = (caller, target, change, client) =>
  p
    .as(caller, (q) => q(`UPDATE public.user_profiles SET ${change.set} WHERE id = $1`, [target]), { client })
    .then(
      // A caller already locked when its statement starts reaches no row.
      (r) => (r.rowCount ? 'changed' : 'no row'),
      (e) => `${e.code}`,
    );

test('two Admins taking each other out at the same moment: one wins, an active Admin remains', async () => {
  const [ca, cb] = await sessions(2);
  for (const first of CHANGES) {
    for (const second of CHANGES) {
      for (let round = 0; round < 10; ++round) {
        await p.sql(`UPDATE public.user_profiles SET role = 'sales', active = false`);
        const a = await p.user('admin');
        const b = await p.user('admin');
        const outcomes = await Promise.all([attempt(a, b, first, ca), attempt(b, a, second, cb)]);
        const label = `${first.name} / ${second.name}, round ${round}: ${outcomes}`;
        assert.equal(await activeAdmins(), 1, label);
        assert.equal(outcomes.filter((o) => o === 'changed').length, 1, label);
        assert.ok(outcomes.every((o) => ['changed', 'no row', '42501'].includes(o)), label);
        const stranger = await p.user('sales', { active: false });
        assert.equal((await p.q(stranger, 'SELECT public.first_admin_claim_open() AS open'))[0].open, false, label);
      }
    }
  }
});

test('the second of two overlapping removals waits for the first and is refused once it commits', async () => {
  const [ca, cb] = await sessions(2);
  for (const change of CHANGES) {
    await p.sql(`UPDATE public.user_profiles SET role = 'sales', active = false`);
    const a = await p.user('admin');
    const b = await p.user('admin');
    const begin = async (c, id) => {
      await c.query('BEGIN');
      await c.query('SET LOCAL ROLE authenticated');
      await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [JSON.stringify({ sub: id, role: 'authenticated' })]);
    };
    await begin(ca, a);
    await begin(cb, b);
    await ca.query(`UPDATE public.user_profiles SET ${change.set} WHERE id = $1`, [b]);
    const second = cb.query(`UPDATE public.user_profiles SET ${change.set} WHERE id = $1`, [a]).then(
      () => 'ok',
      (e) => `${e.code} ${e.message}`,
    );
    await new Promise((r) => setTimeout(r, 100));
    await ca.query('COMMIT');
    assert.equal(
      await second,
      '42501 Tài khoản của bạn không còn là Quản trị viên (Admin) đang hoạt động, nên không thể khóa hoặc đổi vai trò tài khoản Admin khác.',
      change.name,
    );
    await cb.query('ROLLBACK');
    assert.equal(await activeAdmins(), 1, change.name);
  }
});

test('an Admin still locks and demotes other Admins while another active Admin remains', async () => {
  const a = await p.user('admin');
  const b = await p.user('admin');
  const c = await p.user('admin');
  await p.q(a, `UPDATE public.user_profiles SET active = false WHERE id = $1`, [b]);
  await p.q(a, `UPDATE public.user_profiles SET role = 'manager' WHERE id = $1`, [c]);
  assert.equal(await activeAdmins(), 1);
  // Unlocking and promoting need no second Admin.
  await p.q(a, `UPDATE public.user_profiles SET active = true, role = 'admin' WHERE id = ANY ($1)`, [[b, c]]);
  assert.equal(await activeAdmins(), 3);
  // Name and phone of an Admin change without any of this.
  await p.q(b, `UPDATE public.user_profiles SET full_name = 'Bình', phone = '0900' WHERE id = $1`, [b]);
  // The owner may still remove the last Admin by hand (the dashboard's
  // deletion of an account that claimed first).
  await p.sql(`UPDATE public.user_profiles SET active = false WHERE id = ANY ($1)`, [[b, c]]);
  await p.sql(`DELETE FROM auth.users WHERE id = $1`, [a]);
  assert.equal(await activeAdmins(), 0);
});

// The same race in SQL under each isolation level: the transactions take
// their snapshots before either writes, so under REPEATABLE READ and
// SERIALIZABLE the second still sees the first one's target active. The
// second must fail (refused, or a serialization failure to retry), never
// pass.
test('two Admins taking each other out under every isolation level: an active Admin remains', async () => {
  const [ca, cb] = await sessions(2);
  const begin = async (c, id, level) => {
    await c.query(`BEGIN ISOLATION LEVEL ${level}`);
    await c.query('SET LOCAL ROLE authenticated');
    await c.query(`SELECT set_config('request.jwt.claims', $1, true)`, [JSON.stringify({ sub: id, role: 'authenticated' })]);
    // The snapshot, taken now under the two stricter levels.
    await c.query('SELECT count(*) FROM public.user_profiles');
  };
  const change = (c, target, set) =>
    c.query(`UPDATE public.user_profiles SET ${set} WHERE id = $1`, [target]).then(
      async (r) => {
        await c.query('COMMIT');
        return r.rowCount ? 'changed' : 'no row';
      },
      async (e) => {
        await c.query('ROLLBACK');
        return `${e.code}`;
      },
    );
  for (const level of ['READ COMMITTED', 'REPEATABLE READ', 'SERIALIZABLE']) {
    for (const [first, second] of [[CHANGES[0], CHANGES[0]], [CHANGES[0], CHANGES[1]], [CHANGES[1], CHANGES[2]]]) {
      for (let round = 0; round < 6; ++round) {
        await p.sql(`UPDATE public.user_profiles SET role = 'sales', active = false`);
        const a = await p.user('admin');
        const b = await p.user('admin');
        await begin(ca, a, level);
        await begin(cb, b, level);
        const outcomes = await Promise.all([change(ca, b, first.set), change(cb, a, second.set)]);
        const label = `${level}, ${first.name} / ${second.name}, round ${round}: ${outcomes}`;
        assert.equal(await activeAdmins(), 1, label);
        assert.ok(outcomes.filter((o) => o === 'changed').length <= 1, label);
        assert.ok(outcomes.every((o) => ['changed', 'no row', '42501', '40001'].includes(o)), label);
        if (level !== 'READ COMMITTED') assert.ok(outcomes.includes('40001'), `a retryable failure: ${label}`);
        const stranger = await p.user('sales', { active: false });
        assert.equal((await p.q(stranger, 'SELECT public.first_admin_claim_open() AS open'))[0].open, false, label);
        const claim = await p.fails(stranger, 'SELECT public.claim_first_admin()');
        assert.equal(claim.code, '42501', label);
      }
    }
  }
});
