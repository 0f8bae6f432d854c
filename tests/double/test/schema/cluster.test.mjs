// The test cluster reaches nobody beyond this machine's own users: no TCP
// listener at all, and its socket sits in a folder only its owner can enter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs';
import { clusterDir } from '../support/pg_fixture.mjs';

function socketInodes(pid) {
  const out = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) out.add(m[1]);
    } catch {
      // closed meanwhile
    }
  }
  return out;
}

test('the server has no TCP socket and a private socket folder', () => {
  const dir = clusterDir();
  const pid = readFileSync(`${dir}/data/postmaster.pid`, 'utf8').split('\n')[0].trim();
  const mine = socketInodes(pid);
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    const rows = readFileSync(table, 'utf8').trim().split('\n').slice(1);
    const owned = rows.filter((row) => mine.has(row.trim().split(/\s+/)[9]));
    assert.deepEqual(owned, [], table);
  }
  assert.equal(statSync(dir).mode & 0o777, 0o700);
  assert.ok(statSync(`${dir}/.s.PGSQL.5432`).isSocket());
});
