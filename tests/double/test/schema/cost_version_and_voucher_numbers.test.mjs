// Two writes no clock decides: a batch's cost goes onto the version it was
// changed on, and a voucher keeps the number its installation printed when
// no voucher holds it.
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

const UPSERT = 'SELECT public.upsert_catalog_items_metadata($1::jsonb) AS r';
const at = (who, when, text, params) =>
  s.p.as(who, async (query) => {
    await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [when]);
    return (await query(text, params)).rows;
  });
const cost = async (sku) =>
  (await s.p.sql('SELECT cost_price::bigint AS cost FROM public.catalog_items WHERE sku = $1', [sku]))[0].cost;

test('a cost goes in onto the version it was changed on, whatever its stamp says', async () => {
  const STORED = '2027-01-03T08:00:00Z';
  const cases = [
    // The sender's clock against the server's: two hours and ten seconds
    // behind, two minutes ahead.
    { name: 'onto the stored version, stamped 2 h behind', stamp: '2027-01-03T06:00:00Z', base: STORED, kept: 620 },
    { name: 'onto the stored version, stamped 10 s behind', stamp: '2027-01-03T07:59:50Z', base: STORED, kept: 620 },
    { name: 'onto the stored version, stamped 120 s ahead', stamp: '2027-01-03T08:02:00Z', base: STORED, kept: 620 },
    { name: 'the same version written in another zone', stamp: '2027-01-03T06:00:00Z', base: '2027-01-03T15:00:00+07:00', kept: 620 },
    { name: 'made on an older version, stamped later', stamp: '2027-01-03T08:02:00Z', base: '2027-01-02T08:00:00Z', kept: 650 },
    { name: 'made on a version that does not read', stamp: '2027-01-03T08:02:00Z', base: 'hôm qua', kept: 650 },
    // An installation of before sends no version: judged by the stamps.
    { name: 'no version, stamp later', stamp: '2027-01-03T08:01:00Z', base: undefined, kept: 620 },
    { name: 'no version, stamp earlier', stamp: '2027-01-03T07:00:00Z', base: undefined, kept: 650 },
  ];
  let n = 0;
  for (const c of cases) {
    const sku = `CV-${++n}`;
    await at(s.u.manager, '2027-01-03T09:00:00Z', UPSERT,
      [JSON.stringify([{ sku, name: sku, cost_price: 650, latest_sourcing_cost: 0, cost_updated_at: STORED }])]);
    const sent = { sku, name: sku, cost_price: 620, latest_sourcing_cost: 0, cost_updated_at: c.stamp };
    if (c.base !== undefined) sent.cost_base_updated_at = c.base;
    await at(s.u.manager, '2027-01-03T09:00:00Z', UPSERT, [JSON.stringify([sent])]);
    assert.equal(Number(await cost(sku)), c.kept, c.name);
  }
});

const VOUCHER = `SELECT public.record_payment_voucher_v2('ar', 'so', $1, 'SO-1', NULL, '', 1000, '2027-01-03', '', '',
  '', '', $2, '[]'::jsonb, $3) AS r`;
const record = async (event, proposed) =>
  (await s.p.q(s.u.accountant, VOUCHER, [s.r.soSales, event, proposed]))[0].r.payment_id;

test('a proposed voucher number is kept when free, else the next free one is given', async () => {
  const top = Number((await s.p.sql('SELECT max(id) AS m FROM public.payment_records'))[0].m);
  const free = top + 5;
  const cases = [
    { name: 'a free number', event: 'ev-free', proposed: free, expect: (id) => id === free },
    { name: 'the same number again (another installation)', event: 'ev-again', proposed: free,
      expect: (id) => id !== free && id > top },
    { name: 'a number an older voucher holds', event: 'ev-old', proposed: top, expect: (id) => id !== top && id > top },
    { name: 'none proposed', event: 'ev-none', proposed: null, expect: (id) => id > top },
  ];
  const given = [];
  for (const c of cases) {
    const id = Number(await record(c.event, c.proposed));
    assert.ok(c.expect(id), `${c.name}: ${id}`);
    assert.ok(!given.includes(id), `${c.name}: ${id} given twice`);
    given.push(id);
  }
  // The same event again answers the voucher it made, whatever is proposed.
  assert.equal(Number(await record('ev-free', top + 50)), free);
  // The identity's own numbers then pass the kept one instead of failing on it,
  // through the older procedure as well.
  for (let i = 0; i < 8; i++) {
    const r = (await s.p.q(s.u.accountant,
      `SELECT public.record_payment_record('ar', 'so', $1, 1000, '2027-01-03', '', '', '', NULL) AS r`,
      [s.r.soSales]))[0].r;
    const id = Number(r.payment_id ?? r.id);
    assert.ok(!given.includes(id), `older procedure gave ${id} twice`);
    given.push(id);
  }
  const bad = await s.p.q(s.u.accountant, VOUCHER, [s.r.soSales, 'ev-bad', 0]).then(() => null, (e) => e);
  assert.equal(bad?.message, 'Số chứng từ đề xuất (p_proposed_id) không hợp lệ.');
});
