// A project's requests share its connections as the hosted service's do:
// calls held up in the database (waiting on a lock, or long) do not make a
// trivial request of the same project wait behind them, so a load test
// measures the backend and not the double.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TestProject } from '../support/double_client.mjs';

test('a trivial request answers at once while 64 calls of its project are held in the database', async () => {
  const p = await TestProject.create();
  const [admin] = (await p.seed({ users: [{ email: 'admin@zarem.test', role: 'admin', full_name: 'An' }] })).users;
  await p.sql(`CREATE FUNCTION public.held_call() RETURNS integer LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(3)'`);
  await p.sql('GRANT EXECUTE ON FUNCTION public.held_call() TO authenticated');
  const token = admin.access_token;
  const held = Array.from({ length: 64 }, () => p.call('POST', '/rest/v1/rpc/held_call', { token, body: {} }));
  await new Promise((r) => setTimeout(r, 300));
  const started = Date.now();
  const trivial = await p.call('GET', '/rest/v1/quotes?select=id&limit=1', { token });
  const waited = Date.now() - started;
  assert.equal(trivial.status, 200, trivial.raw);
  assert.ok(waited < 1500, `the trivial request waited ${waited} ms`);
  const answers = await Promise.all(held);
  assert.deepEqual([...new Set(answers.map((a) => a.status))], [200]);
});
