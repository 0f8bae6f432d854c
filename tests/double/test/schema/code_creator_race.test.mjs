// Two Sales users making versions of one code at the same moment: the code
// stays its first creator's, so exactly one of the two writes passes, in
// every round, whichever commits first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { scenario } from '../support/scenario.mjs';

let s;
const clients = [];
before(async () => {
  s = await scenario();
  for (let i = 0; i < 2; ++i) {
    const c = s.p.client();
    await c.connect();
    clients.push(c);
  }
});
after(async () => {
  await s.p.drop();
});

const post = (who, code, version, client) =>
  s.p
    .as(s.u[who], (q) => q(`INSERT INTO public.quotes (quote_code, version) VALUES ($1, $2)`, [code, version]), { client })
    .then(
      () => 'ok',
      (e) => `${e.code} ${e.message}`,
    );

test('version 1 by one Sales user and version 2 by another at once: one of them is refused', async () => {
  const cases = [
    ['A version 1, B version 2', ['sales', 1], ['sales2', 2]],
    ['A version 2, B version 1', ['sales', 2], ['sales2', 1]],
    ['A version 1, B version 1', ['sales', 1], ['sales2', 1]],
  ];
  for (const [index, [name, [whoA, versionA], [whoB, versionB]]] of cases.entries()) {
    const wrong = [];
    for (let round = 1; round <= 20; ++round) {
      const code = `BG-DUA-${index}-${round}`;
      const out = await Promise.all([post(whoA, code, versionA, clients[0]), post(whoB, code, versionB, clients[1])]);
      const passed = out.filter((o) => o === 'ok').length;
      // Refused as another's code, or, for one version twice, as taken.
      const refused = out.filter((o) => o.startsWith('42501 Mã báo giá') || o.startsWith('23505 ')).length;
      if (passed !== 1 || refused !== 1) wrong.push(`round ${round}: ${out.join(' | ')}`);
      // What stays is one creator's.
      const creators = await s.p.sql('SELECT DISTINCT created_by FROM public.quotes WHERE quote_code = $1', [code]);
      if (creators.length !== 1) wrong.push(`round ${round}: ${creators.length} creators`);
    }
    assert.deepEqual(wrong, [], name);
  }
});
