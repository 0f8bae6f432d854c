// What a Sales account may learn of costs: nothing. Its own quotation's
// review answers and notes are masked as the program masks them for Sales
// (tests/cases/cost_masking.json holds the cases both read).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const MASKING = JSON.parse(readFileSync(new URL('../../../cases/cost_masking.json', import.meta.url), 'utf8'));
const REPLACE = 'SELECT public.replace_quote_items($1, $2::jsonb) AS r';
const SUBMIT = 'SELECT public.submit_or_approve_quote($1, $2, $3) AS r';

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];

test('the masking rule reads as the program reads it', async () => {
  assert.ok(MASKING.cases.length >= 10);
  for (const c of MASKING.cases) {
    for (const role of ['sales', 'manager', 'admin', 'purchasing', 'accountant']) {
      const { r } = await one('SELECT public.app_mask_cost_reasons($1, $2::text[], $3) AS r', [
        role,
        c.messages,
        c.document,
      ]);
      assert.deepEqual(r, role === 'sales' ? c.sales : c.messages, `${c.name} (${role})`);
    }
  }
});

// A Sales user's own draft, lines priced by it, costs filled in by the
// server from the catalog.
const draft = async (code, lines) => {
  const id = (
    await s.p.q(s.u.sales, `INSERT INTO public.quotes (quote_code, created_by) VALUES ($1, $2) RETURNING id`, [
      code,
      s.u.sales,
    ])
  )[0].id;
  await s.p.q(s.u.sales, REPLACE, [id, JSON.stringify(lines)]);
  return id;
};

test('a Sales submission tells nothing of the costs its lines took from the catalog', async () => {
  await s.p.sql('UPDATE public.company_settings SET min_margin_pct = 15, sales_max_discount_pct = 0');
  const item = async (sku, cost, sourcing) =>
    (
      await one(
        `INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost) VALUES ($1, $1, $2, $3) RETURNING id`,
        [sku, cost, sourcing],
      )
    ).id;
  const costed = await item('BOM-CS1', 1234567, 0);
  const sourced = await item('BOM-CS2', 0, 7654321);
  const bare = await item('BOM-CS3', 0, 0);
  const line = (id, sku, price) => ({ catalog_item_id: id, sku, item_name: sku, quantity: 1, unit_price: price });
  const cases = [
    { name: 'a margin under the minimum from the catalog cost', lines: [line(costed, 'BOM-CS1', 1300000)], held: true },
    { name: 'a margin under the minimum from the sourcing cost', lines: [line(sourced, 'BOM-CS2', 8000000)], held: true },
    { name: 'an item without a cost', lines: [line(bare, 'BOM-CS3', 500000)], held: true },
    {
      name: 'a margin and a missing cost at once',
      lines: [line(costed, 'BOM-CS1', 1300000), line(bare, 'BOM-CS3', 500000)],
      held: true,
    },
  ];
  let n = 0;
  for (const c of cases) {
    const id = await draft(`BG-CS${++n}`, c.lines);
    // The server did fill the costs in (else nothing here would be tested).
    const stored = await s.p.sql('SELECT cost_price FROM public.quote_items WHERE quote_id = $1 ORDER BY sort_order, id', [id]);
    assert.ok(stored.some((r) => r.cost_price > 0) || c.name === 'an item without a cost', c.name);
    const answer = (await s.p.q(s.u.sales, SUBMIT, [id, 'submit', '']))[0].r;
    const note = (await s.p.q(s.u.sales, 'SELECT internal_review_note AS n FROM public.quotes WHERE id = $1', [id]))[0].n;
    assert.equal(answer.status, 'pending_approval', c.name);
    assert.deepEqual(answer.reasons, [MASKING.quote_notice], c.name);
    assert.equal(note, MASKING.quote_notice, c.name);
    for (const text of [JSON.stringify(answer), note]) {
      assert.doesNotMatch(text, /Biên lợi nhuận|giá vốn|1[.,]?234[.,]?567|7[.,]?654[.,]?321|\d,\d\d%/, c.name);
    }
  }
});

test('review notes stored before are masked, a manager text kept', async () => {
  const margin = 'Biên lợi nhuận gộp (5,03%) thấp hơn mức tối thiểu (15,00%)';
  const missing = 'Dòng #2: "Máy nén khí" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt';
  const cases = [
    { name: 'a margin line', note: margin, masked: MASKING.quote_notice },
    { name: 'margin and missing cost', note: `${margin}\n${missing}`, masked: MASKING.quote_notice },
    {
      name: 'a floor line stays before the notice',
      note: `Dòng #1: "Van" có giá net sau CK (0 đ) thấp hơn giá sàn (800 đ)\n${missing}`,
      masked: `Dòng #1: "Van" có giá net sau CK (0 đ) thấp hơn giá sàn (800 đ)\n${MASKING.quote_notice}`,
    },
    { name: "a manager's words", note: 'Giá vốn tăng, báo lại khách', masked: 'Giá vốn tăng, báo lại khách' },
  ];
  const ids = [];
  for (const [i, c] of cases.entries()) {
    ids.push(
      (
        await one(`INSERT INTO public.quotes (quote_code, internal_review_note, created_by) VALUES ($1, $2, $3) RETURNING id`, [
          `BG-RN${i}`,
          c.note,
          s.u.sales,
        ])
      ).id,
    );
  }
  await s.p.sql('SELECT public.app_mask_stored_review_notes()');
  for (const [i, c] of cases.entries()) {
    const { n } = await one('SELECT internal_review_note AS n FROM public.quotes WHERE id = $1', [ids[i]]);
    assert.equal(n, c.masked, c.name);
  }
  assert.equal((await one('SELECT public.app_mask_stored_review_notes() AS r')).r, 0, 'runs again harmlessly');
});
