// Storage: list, get and upload as the caller, decided by the project's
// policies on storage.objects; and the drop rule that cuts the answer after
// the request ran.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { TestProject } from '../support/double_client.mjs';

let p;
let u;
before(async () => {
  p = await TestProject.create({ logRequests: true });
  const made = await p.seed({
    users: [
      { email: 'admin@zarem.test', role: 'admin' },
      { email: 'sales@zarem.test', role: 'sales' },
      { email: 'kt@zarem.test', role: 'accountant' },
    ],
  });
  u = Object.fromEntries(made.users.map((x) => [x.email.split('@')[0], x.access_token]));
});

const upload = (who, name, bytes, headers = {}) =>
  p.call('POST', `/storage/v1/object/product-media/${name}`, {
    token: u[who],
    body: bytes,
    headers: { 'Content-Type': 'image/png', 'x-upsert': 'true', ...headers },
  });
const list = (who, body) => p.call('POST', '/storage/v1/object/list/product-media', { token: u[who], body });

test('an upload is stored once per name and read back with its type; Sales may not upload', async () => {
  assert.equal((await upload('admin', 'h%201', 'PNGDATA')).status, 200);
  // The same name again with x-upsert replaces it; without, it is a duplicate.
  assert.equal((await upload('admin', 'h%201', 'PNGDATA2')).status, 200);
  const dup = await upload('admin', 'h%201', 'X', { 'x-upsert': 'false' });
  assert.equal(dup.status, 409);
  const back = await p.call('GET', '/storage/v1/object/product-media/h%201', { token: u.kt });
  assert.deepEqual([back.status, back.raw, back.headers['content-type']], [200, 'PNGDATA2', 'image/png']);
  assert.deepEqual(await p.sql(`SELECT name FROM storage.objects`), [{ name: 'h 1' }]);

  const refused = await upload('sales', 'h2', 'X');
  assert.equal(refused.status, 403);
  assert.equal(refused.json.statusCode, '403');
  const anonymous = await p.call('POST', '/storage/v1/object/product-media/h3', { body: 'X' });
  assert.equal(anonymous.status, 403);
  assert.equal((await p.call('GET', '/storage/v1/object/product-media/none', { token: u.sales })).status, 404);
  assert.equal((await p.call('GET', '/storage/v1/object/no-bucket/h%201', { token: u.admin })).status, 404);
});

test('the listing pages by limit and offset in name order, within the prefix', async () => {
  for (const name of ['c', 'a', 'b', 'dir%2Fx']) assert.equal((await upload('admin', name, 'B')).status, 200);
  const page = async (offset) => (await list('admin', { prefix: '', limit: 2, offset })).json.map((e) => e.name);
  assert.deepEqual([await page(0), await page(2), await page(4)], [['a', 'b'], ['c', 'h 1'], []]);
  assert.deepEqual((await list('admin', { prefix: 'dir', limit: 10, offset: 0 })).json.map((e) => e.name), ['x']);
  // Reading is a read of the rows: the accountant sees the names as well.
  assert.equal((await list('kt', { prefix: '', limit: 100, offset: 0 })).json.length, 4);
});

test('drop with after: the request runs and commits, the answer never comes', async () => {
  await p.hook('POST', 'drop', { match: { path_prefix: '/storage/v1/object/product-media/late' }, kind: 'tcp', after: true });
  await assert.rejects(upload('admin', 'late', 'L'));
  assert.deepEqual(await p.sql(`SELECT name FROM storage.objects WHERE name = 'late'`), [{ name: 'late' }]);
  const log = (await p.hook('GET', 'requests')).json;
  const entry = log.findLast((e) => e.path.endsWith('/late'));
  assert.equal(entry.status, 200);
  assert.match(entry.reply, /after the request ran/);
  assert.equal((await p.hook('POST', 'drop', { kind: 'tcp', after: 'yes' })).status, 400);
});
