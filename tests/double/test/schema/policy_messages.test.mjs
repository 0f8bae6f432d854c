// The reasons the server gives for holding a quotation for approval read as
// the program writes them for the same lines and policy: the cases are
// tests/cases/policy_messages.json, which the program's tests read too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scenario } from '../support/scenario.mjs';

const CASES = JSON.parse(readFileSync(new URL('../../../cases/policy_messages.json', import.meta.url), 'utf8'));

let s;
before(async () => {
  s = await scenario();
});
after(async () => {
  await s.p.drop();
});

const one = async (text, params) => (await s.p.sql(text, params))[0];

const quoteOf = async (c, n, by = null) => {
  const id = (
    await one(
      `INSERT INTO public.quotes (quote_code, discount_type, discount_value, created_by) VALUES ($1, $2, $3, $4) RETURNING id`,
      [`BG-PM${n}`, c.discount_type, c.discount_value, by],
    )
  ).id;
  for (const [i, l] of c.lines.entries()) {
    await s.p.sql(
      `INSERT INTO public.quote_items (quote_id, sort_order, item_name, sku, quantity, unit_price, cost_price, floor_price)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8)`,
      [id, i, l.item_name, l.sku, l.quantity, l.unit_price, l.cost_price, l.floor_price],
    );
  }
  return id;
};

test('the policy reasons read as the program writes them', async () => {
  assert.ok(CASES.cases.length >= 20);
  let n = 0;
  for (const c of CASES.cases) {
    await s.p.sql('UPDATE public.company_settings SET min_margin_pct = $1, sales_max_discount_pct = $2', [
      c.min_margin_pct,
      c.sales_max_discount_pct,
    ]);
    const id = await quoteOf(c, ++n);
    const { r } = await one('SELECT public.app_quote_policy_reasons($1) AS r', [id]);
    assert.deepEqual(r, c.messages, c.name);
  }
});

test('a Sales submission answers with the same reasons, masked as Sales reads them', async () => {
  const c = CASES.cases.find((x) => x.messages.length >= 3);
  await s.p.sql('UPDATE public.company_settings SET min_margin_pct = $1, sales_max_discount_pct = $2', [
    c.min_margin_pct,
    c.sales_max_discount_pct,
  ]);
  const id = await quoteOf(c, 'S', s.u.sales);
  const res = await s.p.q(s.u.sales, 'SELECT public.submit_or_approve_quote($1, $2, $3) AS r', [id, 'submit', '']);
  assert.deepEqual(res[0].r, { quote_id: id, status: 'pending_approval', needs_approval: true, reasons: c.sales_messages });
  // The note, which the submitting user reads too, holds them one a line.
  const { note } = await one('SELECT internal_review_note AS note FROM public.quotes WHERE id = $1', [id]);
  assert.equal(note, c.sales_messages.join('\n'));
});
