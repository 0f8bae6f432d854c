// An item's cost stamp is a real moment no later than the server's clock,
// and every path that writes a cost moves it, so a batch carrying an older
// cost never puts it back and no stamp freezes a cost for good.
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

const UPSERT = 'SELECT public.upsert_catalog_items_metadata($1::jsonb) AS r';
const NOW = '2027-01-03T06:00:00Z';
const item = (sku, cost, stamp) => ({ sku, name: `Tên ${sku}`, cost_price: cost, latest_sourcing_cost: 0, sell_price: 9,
                                      cost_updated_at: stamp });

// One statement as `who` with the server's clock at `at`.
const at = (who, when, text, params) =>
  s.p.as(who, async (query) => {
    await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [when]);
    return (await query(text, params)).rows;
  });
const batch = (who, when, items) => at(who, when, UPSERT, [JSON.stringify(items)]);
const row = async (sku) =>
  (await s.p.sql('SELECT cost_price::bigint AS cost, latest_sourcing_cost::bigint AS sourcing, cost_updated_at AS at FROM public.catalog_items WHERE sku = $1', [sku]))[0];

test('a stamp is taken only as a real moment no later than the server clock', async () => {
  const cases = [
    { name: 'the word now', stamp: 'now', refused: true },
    { name: 'the word tomorrow', stamp: 'tomorrow', refused: true },
    { name: 'infinity', stamp: 'infinity', refused: true },
    { name: 'minus infinity', stamp: '-infinity', refused: true },
    { name: 'a Vietnamese word', stamp: 'hôm nay', refused: true },
    { name: 'an epoch', stamp: 'epoch', refused: true },
    { name: 'a date that is none', stamp: '2026-02-30', refused: true },
    { name: 'an interval', stamp: '2026-06-01 +1 day', refused: true },
    { name: 'the last day there is', stamp: '9999-12-31', stored: '2027-01-03T06:00:00.000000Z' },
    { name: 'a far year', stamp: '2099-01-01T00:00:00Z', stored: '2027-01-03T06:00:00.000000Z' },
    { name: 'one second ahead', stamp: '2027-01-03T06:00:01Z', stored: '2027-01-03T06:00:00.000000Z' },
    { name: 'ahead by its zone', stamp: '2027-01-03T13:30:00+07:00', stored: '2027-01-03T06:00:00.000000Z' },
    { name: 'a real past moment', stamp: '2027-01-02T08:00:00Z', stored: '2027-01-02T08:00:00Z' },
    { name: 'a date alone', stamp: '2027-01-02', stored: '2027-01-02' },
    // The program writes its clock's 100 ns ticks, up to nine digits.
    { name: 'seven digits of a second', stamp: '2027-01-02T08:00:00.1234567Z', stored: '2027-01-02T08:00:00.1234567Z' },
    { name: 'nine digits of a second', stamp: '2027-01-02T08:00:00.123456789Z', stored: '2027-01-02T08:00:00.123456789Z' },
    { name: 'ten digits of a second', stamp: '2027-01-02T08:00:00.1234567891Z', refused: true },
    { name: 'no zone is UTC', stamp: ' 2027-01-03 05:59 ', stored: '2027-01-03 05:59' },
  ];
  let n = 0;
  for (const c of cases) {
    const sku = `CS-${++n}`;
    await batch(s.u.manager, '2027-01-01T00:00:00Z', [item(sku, 6, '2026-12-31T00:00:00Z')]);
    if (c.refused) {
      const e = await s.p
        .as(s.u.manager, async (query) => {
          await query(`SELECT set_config('app.clock_frozen_at', $1, true)`, [NOW]);
          await query(UPSERT, [JSON.stringify([item(sku, 6, c.stamp)])]);
        })
        .then(() => null, (err) => err);
      assert.ok(e, `${c.name}: refused`);
      assert.equal(e.code, '22007', c.name);
      assert.match(e.message, /Mốc cập nhật giá vốn của vật tư CS-\d+ không phải một thời điểm/, c.name);
      // A new item with such a stamp is refused as well.
      const e2 = await s.p.fails(s.u.manager, UPSERT, [JSON.stringify([item(`${sku}-moi`, 6, c.stamp)])]);
      assert.equal(e2.code, '22007', c.name);
      assert.deepEqual(await row(sku), { cost: 6, sourcing: 0, at: '2026-12-31T00:00:00Z' }, c.name);
      continue;
    }
    await batch(s.u.manager, NOW, [item(sku, 7, c.stamp)]);
    assert.deepEqual(await row(sku), { cost: 7, sourcing: 0, at: c.stored }, c.name);
    // The Manager's next batch, an hour on, with the real time wins.
    await batch(s.u.manager, '2027-01-03T07:00:00Z', [item(sku, 900000, '2027-01-03T06:30:00Z')]);
    assert.equal((await row(sku)).cost, 900000, `${c.name}: a later real stamp wins`);
  }
});

test('a stamp stored before that does not read or lies ahead counts as none', async () => {
  const cases = ['now', 'tomorrow', 'infinity', '9999-12-31', '2099-01-01', 'hôm qua'];
  await s.p.sql('ALTER TABLE public.catalog_items DISABLE TRIGGER USER');
  let n = 0;
  for (const stamp of cases) {
    await s.p.sql('INSERT INTO public.catalog_items (sku, name, cost_price, cost_updated_at) VALUES ($1, $1, 6, $2)', [
      `CF-${++n}`,
      stamp,
    ]);
  }
  await s.p.sql('ALTER TABLE public.catalog_items ENABLE TRIGGER USER');
  n = 0;
  for (const stamp of cases) {
    const sku = `CF-${++n}`;
    await batch(s.u.manager, NOW, [item(sku, 1234567, '2027-01-03T05:00:00Z')]);
    assert.deepEqual(await row(sku), { cost: 1234567, sourcing: 0, at: '2027-01-03T05:00:00Z' }, stamp);
  }
});

test('every path that writes a cost stamps it with the server time', async () => {
  const old = '2027-01-01T00:00:00Z';
  const between = '2027-01-02T00:00:00Z';
  const moved = '2027-01-03T06:00:00Z';
  const cases = [
    {
      name: 'a stock intake with a unit cost',
      write: (sku) =>
        at(s.u.purchasing, moved, 'SELECT public.record_inventory_movement($1, $2, $3, $4, $5, $6, $7) AS r', [
          sku, 'in', 10, 'PN-1', '', null, 2000,
        ]),
      cost: 1500,
    },
    {
      name: 'a purchase receipt with a unit cost',
      write: (sku) =>
        at(s.u.manager, moved, 'SELECT public.record_inventory_movement($1, $2, $3, $4, $5, $6, $7) AS r', [
          sku, 'po_receipt', 10, 'PN-2', '', null, 3000,
        ]),
      cost: 2000,
    },
    {
      name: 'a sourcing answer into the catalog',
      write: async (sku) => {
        const { id } = (
          await s.p.sql(
            `INSERT INTO public.sourcing_requests (catalog_item_id, sku, item_name)
             SELECT c.id, c.sku, c.name FROM public.catalog_items c WHERE c.sku = $1 RETURNING id`,
            [sku],
          )
        )[0];
        await at(s.u.purchasing, moved,
          `SELECT public.respond_sourcing_request(p_request_id => $1, p_cost_price => 4000, p_update_catalog => true) AS r`, [id]);
      },
      cost: 1000,
      sourcing: 4000,
    },
    {
      name: 'an edit of the cost by the owner, without a stamp',
      write: async (sku) => {
        await s.p.sql('BEGIN');
        await s.p.sql(`SELECT set_config('app.clock_frozen_at', $1, true)`, [moved]);
        await s.p.sql('UPDATE public.catalog_items SET cost_price = 2500 WHERE sku = $1', [sku]);
        await s.p.sql('COMMIT');
      },
      cost: 2500,
    },
  ];
  let n = 0;
  for (const c of cases) {
    const sku = `CM-${++n}`;
    await batch(s.u.manager, old, [{ ...item(sku, 1000, old), stock_qty: 10 }]);
    await s.p.sql('UPDATE public.catalog_items SET stock_qty = 10 WHERE sku = $1', [sku]);
    await c.write(sku);
    assert.deepEqual(await row(sku), { cost: c.cost, sourcing: c.sourcing ?? 0, at: '2027-01-03T06:00:00.000000Z' }, c.name);
    // A Manager's batch dated after the old stamp but before the write
    // does not put the older cost back.
    await batch(s.u.manager, '2027-01-03T07:00:00Z', [item(sku, 1000, between)]);
    assert.equal((await row(sku)).cost, c.cost, `${c.name}: an older batch loses`);
  }
  // A write that leaves the cost as it was keeps the stamp.
  await at(s.u.purchasing, '2027-01-03T08:00:00Z', 'SELECT public.record_inventory_movement($1, $2, $3) AS r', ['CM-1', 'out', 1]);
  assert.equal((await row('CM-1')).at, '2027-01-03T06:00:00.000000Z');
});
