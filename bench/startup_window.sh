#!/usr/bin/env bash
# Start-up time to the first shown window: Zarem against an empty Qt window
# started the same way (offscreen platform unless QT_QPA_PLATFORM says
# otherwise). Each program runs RUNS times; two times are taken from the
# spawn: to the "ZAREM_SHOWN" line (the window shown, the event loop
# running) and to the "ZAREM_PAINTED" line (its first frame painted). Zarem runs on a fresh data folder (first start,
# database created) and again on the folder it made (a normal start). Both
# show the first-launch chooser, since no mode has been chosen there; the
# third series starts on a folder whose session has Offline chosen, so the
# working layout (sidebar and start view) is what shows. The CPU time (user +
# system, the whole run to its exit after the first painted frame, background
# loads started meanwhile included) is printed beside it: on a loaded machine
# it moves less than the wall time.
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
    shown = None
    for line in p.stdout:
        if line.startswith("ZAREM_SHOWN") and shown is None:
            shown = time.perf_counter() - t0
        elif line.startswith("ZAREM_PAINTED"):
            painted.append((time.perf_counter() - t0) * 1000)
            break
    if shown is None or len(painted) != len(cpu) + 1:
        raise SystemExit(f"{program}: no window")
    for _ in p.stdout:
        pass
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    cpu.append((usage.ru_utime + usage.ru_stime) * 1000)
    return shown * 1000

cpu = []
painted = []

OFFLINE_SESSION = """{
  "project_url": "", "publishable_key": "", "access_token": "", "refresh_token": "",
  "user_id": "", "user_email": "", "full_name": "", "phone": "", "cloud_bound": false,
  "role": "sales", "storage_mode": "offline"
}"""

def series(program, fresh, offline_chosen=False):
    out = []
    cpu.clear()
    painted.clear()
    for i in range(runs):
        d = os.path.join(work, f"data-{os.path.basename(program)}-{fresh}-{offline_chosen}-{i if fresh else 0}")
        if fresh and os.path.exists(d):
            shutil.rmtree(d)
        os.makedirs(d, exist_ok=True)
        if offline_chosen:
            os.makedirs(os.path.join(d, "Zarem"), exist_ok=True)
            with open(os.path.join(d, "Zarem", "cloud_session.json"), "w") as f:
                f.write(OFFLINE_SESSION)
        out.append(time_to_window(program, d))
    return statistics.median(out), min(out), statistics.median(cpu), statistics.median(painted)

for warm in (empty, zarem):  # page cache warm-up
    time_to_window(warm, os.path.join(work, "warm"))
    cpu.clear()
    painted.clear()
base, base_min, base_cpu, base_paint = series(empty, False)
first, first_min, first_cpu, first_paint = series(zarem, True)
normal, normal_min, normal_cpu, normal_paint = series(zarem, False)
working, working_min, working_cpu, working_paint = series(zarem, False, offline_chosen=True)
print(f"empty Qt window        median {base:7.1f} ms   best {base_min:7.1f} ms"
      f"   CPU {base_cpu:7.1f} ms")
print(f"Zarem, first start     median {first:7.1f} ms   best {first_min:7.1f} ms   ratio {first / base:.2f}"
      f"   CPU {first_cpu:7.1f} ms   ratio {first_cpu / base_cpu:.2f}")
print(f"Zarem, normal start    median {normal:7.1f} ms   best {normal_min:7.1f} ms   ratio {normal / base:.2f}"
      f"   CPU {normal_cpu:7.1f} ms   ratio {normal_cpu / base_cpu:.2f}")
print(f"Zarem, Offline chosen  median {working:7.1f} ms   best {working_min:7.1f} ms   ratio {working / base:.2f}"
      f"   CPU {working_cpu:7.1f} ms   ratio {working_cpu / base_cpu:.2f}")
print("to the first painted frame (medians):")
print(f"empty Qt window        {base_paint:7.1f} ms")
for name, value in (("first start", first_paint), ("normal start", normal_paint), ("Offline chosen", working_paint)):
    print(f"Zarem, {name:<15} {value:7.1f} ms   ratio {value / base_paint:.2f}")
PY
