// The conversion mark closes a quotation that became an order, and nothing
// else: a quotation no order names stays open, a Sales user closes only its
// own, and the versions it supersedes are its own. A new version of a code
// is its creator's to make (or Admin's and Manager's), so nobody supersedes
// another user's quotation by posting a version of its code.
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

const quote = async (code, by, { version = 1, status = 'draft' } = {}) =>
  (
    await s.p.sql(`INSERT INTO public.quotes (quote_code, version, status, created_by) VALUES ($1, $2, $3, $4) RETURNING id`, [
      code,
      version,
      status,
      by,
    ])
  )[0].id;
const order = async (code, by, quoteId) =>
  (await s.p.sql(`INSERT INTO public.sales_orders (so_code, created_by, quote_id) VALUES ($1, $2, $3) RETURNING id`, [code, by, quoteId]))[0].id;
const statuses = async (code) =>
  (await s.p.sql(`SELECT version, status FROM public.quotes WHERE quote_code = $1 ORDER BY version`, [code])).map(
    (r) => `v${r.version} ${r.status}`,
  );

async function outcome(who, text, params) {
  try {
    await s.p.as(s.u[who], (query) => query(text, params), { rollback: true });
    return 'ok';
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}
const MARK = 'SELECT public.mark_quote_converted($1)';
const noOrder = (id) =>
  `P0001: Báo giá id=${id} chưa thành đơn hàng bán nào bạn xem được trên Cloud; chỉ chốt được báo giá đã chuyển thành đơn hàng.`;
const notFound = (id) => `P0001: Không tìm thấy báo giá id=${id} trên Cloud.`;

test('the mark needs an order that names the quotation, and a Sales user marks only its own', async () => {
  const { u } = s;
  const ownDraft = await quote('BG-10', u.sales);
  const ownSent = await quote('BG-11', u.sales, { status: 'sent' });
  const ownConverted = await quote('BG-12', u.sales, { status: 'sent' });
  await order('SO-12', u.sales, ownConverted);
  const nobodySent = await quote('BG-13', null, { status: 'sent' });
  await order('SO-13', u.sales, nobodySent);
  const othersConverted = await quote('BG-14', u.sales2, { status: 'sent' });
  await order('SO-14', u.sales2, othersConverted);
  const managersOrder = await quote('BG-15', u.sales, { status: 'sent' });
  await order('SO-15', u.manager, managersOrder);
  const cases = [
    // who, quotation, outcome
    ['sales', ownDraft, noOrder(ownDraft)],
    ['sales', ownSent, noOrder(ownSent)],
    ['manager', ownSent, noOrder(ownSent)],
    ['admin', ownDraft, noOrder(ownDraft)],
    ['sales', nobodySent, notFound(nobodySent)],
    ['sales2', nobodySent, notFound(nobodySent)],
    ['sales', othersConverted, notFound(othersConverted)],
    ['sales', ownConverted, 'ok'],
    ['sales', managersOrder, 'ok'],
    ['manager', ownConverted, 'ok'],
    ['admin', nobodySent, 'ok'],
  ];
  const got = [];
  for (const [who, id] of cases) got.push(await outcome(who, MARK, [id]));
  assert.deepEqual(got, cases.map((c) => c[2]));
});

test('a new version of a code is its creator’s, or Admin’s and Manager’s', async () => {
  const { u } = s;
  await quote('BG-20', u.sales, { status: 'approved' });
  const refused = `42501: Mã báo giá BG-20 thuộc người tạo khác; chỉ người tạo, Admin hoặc Quản lý mới thêm phiên bản mới cho mã này.`;
  const insert = (version) => [`INSERT INTO public.quotes (quote_code, version, status) VALUES ('BG-20', $1, 'draft')`, [version]];
  const upsert = (version) => [
    `INSERT INTO public.quotes (quote_code, version, status) VALUES ('BG-20', $1, 'draft')
     ON CONFLICT (quote_code, version) DO UPDATE SET notes = 'gộp'`,
    [version],
  ];
  const padded = [`INSERT INTO public.quotes (quote_code, version, status) VALUES (' BG-20 ', 3, 'draft')`, []];
  const cases = [
    ['sales2', insert(2), refused],
    ['sales2', upsert(2), refused],
    ['sales2', padded, refused],
    ['sales', insert(2), 'ok'],
    ['sales', upsert(2), 'ok'],
    ['manager', insert(2), 'ok'],
    ['admin', insert(2), 'ok'],
    ['sales2', [`INSERT INTO public.quotes (quote_code, version) VALUES ('BG-21', 2)`, []], 'ok'],
    // A code nobody created takes a version from any Sales user, and an
    // existing version of another's code is an edit the update policy
    // judges (and refuses).
    ['sales2', [`INSERT INTO public.quotes (quote_code, version) VALUES ('BG-3', 2)`, []], 'ok'],
    // Its own quotation moved onto the other user's code is a new version too.
    ['sales2', [`UPDATE public.quotes SET quote_code = 'BG-20', version = 2 WHERE quote_code = 'BG-2'`, []], refused],
    ['sales2', [`UPDATE public.quotes SET notes = 'sửa' WHERE quote_code = 'BG-2'`, []], 'ok'],
    ['sales', [`UPDATE public.quotes SET version = 3 WHERE quote_code = 'BG-1'`, []], 'ok'],
    ['sales2', [`INSERT INTO public.quotes (quote_code, version) VALUES ('BG-20', 1) ON CONFLICT (quote_code, version) DO UPDATE SET notes = 'x' RETURNING id`, []],
     '42501: new row violates row-level security policy (USING expression) for table "quotes"'],
  ];
  const got = [];
  for (const [who, [text, params]] of cases) got.push(await outcome(who, text, params));
  assert.deepEqual(got, cases.map((c) => c[2]));
  assert.deepEqual(await statuses('BG-20'), ['v1 approved']);
  assert.deepEqual(await s.p.sql(`SELECT notes FROM public.quotes WHERE quote_code = 'BG-20'`), [{ notes: '' }]);
});

test('another Sales user cannot supersede an approved quotation through a version of its code', async () => {
  const { u, p } = { u: s.u, p: s.p };
  await quote('BG-30', u.sales, { status: 'approved' });
  // Sales B reads the code from the taken codes and posts its version 2.
  const taken = await p.q(u.sales2, `SELECT public.taken_document_codes('quote', 'BG-') AS codes`);
  assert.ok(taken[0].codes.includes('BG-30'));
  const e = await p.fails(u.sales2, `INSERT INTO public.quotes (quote_code, version, status) VALUES ('BG-30', 2, 'draft') RETURNING id`);
  assert.equal(e.code, '42501');
  assert.deepEqual(await statuses('BG-30'), ['v1 approved']);
});

test('the mark supersedes the caller’s own other versions, not another creator’s', async () => {
  const { u, p } = s;
  // The Sales user's own two versions, and a third an Admin added.
  await quote('BG-40', u.sales, { status: 'sent' });
  const v2 = await quote('BG-40', u.sales, { version: 2, status: 'sent' });
  await quote('BG-40', u.admin, { version: 3, status: 'draft' });
  await order('SO-40', u.sales, v2);
  const [{ r }] = await p.q(u.sales, `${MARK} AS r`, [v2]);
  assert.equal(r.changed, true);
  assert.deepEqual(await statuses('BG-40'), ['v1 superseded', 'v2 approved', 'v3 draft']);
  // The Manager's mark closes the code as the installation does.
  await quote('BG-41', u.sales, { status: 'sent' });
  const w2 = await quote('BG-41', u.admin, { version: 2, status: 'sent' });
  await order('SO-41', u.manager, w2);
  await p.q(u.manager, MARK, [w2]);
  assert.deepEqual(await statuses('BG-41'), ['v1 superseded', 'v2 approved']);
});
