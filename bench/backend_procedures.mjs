#!/usr/bin/env node
// Times each list procedure of the backend at its cap (or at the lengths
// given: `--sizes 500,5000`) against the run's PostgreSQL, beside a bare
// write of the same rows. Run from tests/double (its packages):
//   ZAREM_PG_DIR=$(./pg.sh start) node ../../bench/backend_procedures.mjs
// and stop the cluster with ./pg.sh stop afterwards. Each figure is the
// median of three runs, each rolled back.
import { scenario } from '../tests/double/test/support/scenario.mjs';
import { CAPS, workloads, timed } from '../tests/double/test/support/procedure_load.mjs';

const arg = process.argv.indexOf('--sizes');
const sizes = arg > 0 ? process.argv[arg + 1].split(',').map(Number) : null;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

console.log('procedure                          elements   call ms   bare ms');
for (const name of Object.keys(CAPS)) {
  for (const n of sizes ?? [CAPS[name]]) {
    const s = await scenario();
    try {
      const w = workloads(s, n).find((x) => x.name === name);
      await w.setup();
      const calls = [];
      const bare = [];
      for (let i = 0; i < 3; ++i) {
        calls.push(await timed(s, w.who, w.call()));
        bare.push(await timed(s, null, w.baseline()));
      }
      console.log(
        `${name.padEnd(34)} ${String(n).padStart(8)} ${median(calls).toFixed(0).padStart(9)} ${median(bare).toFixed(0).padStart(9)}`,
      );
    } catch (e) {
      console.log(`${name.padEnd(34)} ${String(n).padStart(8)}   ${e.code ?? ''} ${e.message}`);
    } finally {
      await s.p.drop();
    }
  }
}
