#!/usr/bin/env bash
# Start-up time to the first shown window: Zarem against an empty Qt window
# started the same way (offscreen platform unless QT_QPA_PLATFORM says
# otherwise). Each program runs RUNS times; the time is taken from the spawn
# to the "ZAREM_SHOWN" line. Zarem runs on a fresh data folder (first start,
# database created) and again on the folder it made (a normal start).
#
#   bench/startup_window.sh        (uses $ZAREM_BUILD_DIR or build/, RUNS=15)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZAREM_BUILD_DIR:-$ROOT/build}"
RUNS="${RUNS:-15}"
[ -x "$BUILD/zarem" ] || { echo "Không tìm thấy $BUILD/zarem: hãy build trước" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck disable=SC2046
g++ -std=c++23 -O2 -fPIC "$ROOT/bench/startup/empty_qt_window.cpp" -o "$WORK/empty_qt_window" \
    $(pkg-config --cflags --libs Qt6Widgets)

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
python3 - "$BUILD/zarem" "$WORK/empty_qt_window" "$WORK" "$RUNS" <<'PY'
import os, shutil, statistics, subprocess, sys, time
zarem, empty, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def time_to_window(program, data_dir):
    env = dict(os.environ, ZAREM_EXIT_AFTER_SHOWN="1", APPDATA=data_dir, HOME=data_dir)
    t0 = time.perf_counter()
    p = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in p.stdout:
        if line.startswith("ZAREM_SHOWN"):
            elapsed = time.perf_counter() - t0
            break
    else:
        raise SystemExit(f"{program}: no window")
    p.wait()
    return elapsed * 1000

def series(program, fresh):
    out = []
    for i in range(runs):
        d = os.path.join(work, f"data-{os.path.basename(program)}-{fresh}-{i if fresh else 0}")
        if fresh and os.path.exists(d):
            shutil.rmtree(d)
        os.makedirs(d, exist_ok=True)
        out.append(time_to_window(program, d))
    return statistics.median(out), min(out)

time_to_window(empty, os.path.join(work, "warm"))  # page cache warm-up
time_to_window(zarem, os.path.join(work, "warm"))
base, base_min = series(empty, False)
first, first_min = series(zarem, True)
normal, normal_min = series(zarem, False)
print(f"empty Qt window        median {base:7.1f} ms   best {base_min:7.1f} ms")
print(f"Zarem, first start     median {first:7.1f} ms   best {first_min:7.1f} ms   ratio {first / base:.2f}")
print(f"Zarem, normal start    median {normal:7.1f} ms   best {normal_min:7.1f} ms   ratio {normal / base:.2f}")
PY
