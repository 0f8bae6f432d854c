// The double's server ends itself and its cluster when nobody uses it any
// more, so an interrupted run leaves nothing running.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.join(HERE, '..', '..');

// An exited process still waiting for its parent counts as gone.
const alive = (pid) => {
  try {
    const state = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').pop().split(' ')[0];
    return state !== 'Z' && state !== 'X';
  } catch {
    return false;
  }
};

async function startServer(idleMs) {
  const dir = execFileSync(path.join(ROOT, 'pg.sh'), ['start'], { encoding: 'utf8' }).trim();
  const pgPid = Number(readFileSync(`${dir}/data/postmaster.pid`, 'utf8').split('\n')[0]);
  const server = spawn(process.execPath, [path.join(ROOT, 'server', 'main.mjs'), dir], {
    env: { ...process.env, ZAREM_DOUBLE_IDLE_MS: String(idleMs) },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => server.once('exit', resolve));
  for (let i = 0; i < 100 && !existsSync(`${dir}/double.port`); i++) await sleep(50);
  assert.ok(existsSync(`${dir}/double.port`));
  return { dir, pgPid, server, exited };
}

async function gone(pid, ms) {
  for (let waited = 0; waited < ms; waited += 100) {
    if (!alive(pid)) return true;
    await sleep(100);
  }
  return false;
}

test('after its idle limit the server stops, with the cluster and its folder', async () => {
  const s = await startServer(2000);
  await Promise.race([s.exited, sleep(15000, null, { ref: false })]);
  assert.equal(alive(s.server.pid), false);
  assert.ok(await gone(s.pgPid, 5000));
  assert.equal(existsSync(s.dir), false);
});

test('when its folder disappears the server stops and ends the cluster', async () => {
  const s = await startServer(600000);
  rmSync(s.dir, { recursive: true, force: true });
  await Promise.race([s.exited, sleep(15000, null, { ref: false })]);
  assert.equal(alive(s.server.pid), false);
  assert.ok(await gone(s.pgPid, 5000));
});
