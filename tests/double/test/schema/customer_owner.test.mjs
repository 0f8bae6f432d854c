// Who owns a customer a request inserts: a Sales user's new customer is its
// own whatever the body names; Admin and Manager assign any owner.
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

test('a Sales insert owns its customer; Admin and Manager assign one', async () => {
  const { u } = s;
  const sales = [u.sales, 'Sơn Kinh Doanh'];
  const other = [u.sales2, 'Sang Kinh Doanh'];
  const cases = [
    // actor, owner sent (id, name), owner stored
    ['sales', other, sales],
    ['sales', [u.sales2, 'Sơn Kinh Doanh'], sales],
    ['sales', ['', 'Sang Kinh Doanh'], sales],
    ['sales', ['', ''], sales],
    ['sales', sales, sales],
    ['sales2', sales, other],
    ['admin', other, other],
    ['admin', ['', ''], ['', '']],
    ['manager', sales, sales],
    ['manager', ['', 'Khách vãng lai'], ['', 'Khách vãng lai']],
  ];
  for (const [who, [id, name], expected] of cases) {
    const [row] = (
      await s.p.as(
        u[who],
        (query) =>
          query(
            `INSERT INTO public.customers (name, owner_sales_id, owner_sales_name) VALUES ('KH A3', $1, $2)
             RETURNING owner_sales_id, owner_sales_name`,
            [id, name],
          ),
        { rollback: true },
      )
    ).rows;
    assert.deepEqual([row.owner_sales_id, row.owner_sales_name], expected, `${who} sends ${id} ${name}`);
  }
});

test('a Sales user without a full name owns its customer under its e-mail', async () => {
  const id = await s.p.user('sales', { full_name: ' ', email: 'tam.kd@example.test' });
  const [row] = await s.p.q(
    id,
    `INSERT INTO public.customers (name, owner_sales_id, owner_sales_name) VALUES ('KH B', $1, 'Sơn')
     RETURNING owner_sales_id, owner_sales_name`,
    [s.u.sales],
  );
  assert.deepEqual(row, { owner_sales_id: id, owner_sales_name: 'tam.kd@example.test' });
});
