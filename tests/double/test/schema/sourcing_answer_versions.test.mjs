// A sourcing answer is written only onto the version of the request it was
// made on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const ANSWER = `SELECT public.respond_sourcing_request(p_request_id => $1, p_supplier_name => $2, p_cost_price => 1000,
                                                    p_base_updated_at => $3) AS r`;
const ANSWER_NO_BASE = `SELECT public.respond_sourcing_request(p_request_id => $1, p_supplier_name => $2,
                                                            p_cost_price => 1000) AS r`;
const row = async (id) =>
  (await s.p.sql(`SELECT supplier_name AS name, public.app_utc_text(updated_at) AS at
                    FROM public.sourcing_requests WHERE id = $1`, [id]))[0];
const anotherUserSaves = (id, name) =>
  s.p.sql(`UPDATE public.sourcing_requests SET supplier_name = $2 WHERE id = $1`, [id, name]);

test('the answer onto the version the request still stands on, or with no readable base, is written', async () => {
  const id = s.r.srOwn;
  const cases = [
    ['onto the version it stands on', async () => (await row(id)).at],
    ['an empty base (an earlier build)', async () => ''],
    ['a base that does not read', async () => 'hôm qua'],
  ];
  for (const [name, base] of cases) {
    await s.p.q(s.u.purchasing, ANSWER, [id, name, await base()]);
    assert.equal((await row(id)).name, name, name);
  }
  await s.p.q(s.u.purchasing, ANSWER_NO_BASE, [id, 'no base sent']);
  assert.equal((await row(id)).name, 'no base sent', 'a caller that sends no base');
});

test('an answer made on a version another user replaced since writes nothing and names the request', async () => {
  const id = s.r.srOwn;
  const base = (await row(id)).at;
  await anotherUserSaves(id, 'của người khác');
  const after = await row(id);
  assert.notEqual(after.at, base);
  for (const who of ['purchasing', 'manager', 'admin']) {
    const e = await s.p.fails(s.u[who], ANSWER, [id, `của ${who}`, base]);
    assert.equal(e.code, 'P0001', who);
    assert.equal(e.hint, 'sourcing_request_version_moved', who);
    assert.equal(e.detail, String(id), who);
    assert.match(e.message, /Yêu cầu hỏi giá đã được người khác lưu trên Cloud/, who);
    assert.deepEqual(await row(id), after, `${who}: the other user's save stays`);
  }
});

test('a caller the answer is not for is refused by its role, not told the version', async () => {
  const id = s.r.srOwn;
  const base = (await row(id)).at;
  await anotherUserSaves(id, 'mới hơn');
  for (const who of ['sales', 'accountant']) {
    const e = await s.p.fails(s.u[who], ANSWER, [id, 'x', base]);
    assert.notEqual(e.hint, 'sourcing_request_version_moved', who);
    assert.match(e.message, /Chỉ Admin, Quản lý hoặc Mua hàng/, who);
  }
});
