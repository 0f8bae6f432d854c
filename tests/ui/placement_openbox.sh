#!/usr/bin/env bash
# Runs the window-placement tests of the UI test binary on a real X screen
# of 1280x820 with a desktop window manager (openbox) framing the windows,
# where title bars take room and the manager places what it maps: without
# one a frame that leaves the screen cannot be seen.
#
#   tests/ui/placement_openbox.sh <zarem_ui_tests> [extra gtest arguments]
set -euo pipefail
TESTS="${1:?the UI test binary}"
shift
[ -x "$TESTS" ] || { echo "Không tìm thấy chương trình kiểm thử: $TESTS" >&2; exit 1; }
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "Cần $tool (gói xvfb, openbox, x11-utils)" >&2
    # Skipped on a developer's machine without them (CTest reads 77); in CI they must be there.
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
FILTER="${ZAREM_PLACEMENT_FILTER:-WindowPlacementWmTest.*:DialogRoomShellTest.*:DialogsFitShellTest.Refusals*:DialogsFitShellTest.AQuotation*:DialogsFitShellTest.OrderDialogsOfMany*:DialogsFitShellTest.QuotationAndOrder*:DialogsFitShellTest.VoucherKeepsItsSize*:CloudPanelViewTest.ASenderCard*:BuilderPageTest.ThePricingGate*:StockMovementDialogTest.ThePreview*:PoChangesShellTest.PickingASupplier*:Windows/PageTypingShellTest.TypingIntoTheSearchOfACatalog*}"
DATA="$(mktemp -d)"
XPID=""
WMPID=""
cleanup() {
  [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  rm -rf "$DATA"
}
trap cleanup EXIT

# A display number no other server holds. Another server may take it between
# the look and the start (the other X tests of a parallel run start theirs
# too), and a loaded machine may take seconds to open it: a server that ends
# is tried again on the next number, one that is slow is waited for.
N=57
up=""
for _ in 1 2 3 4 5; do
  while [ -e "/tmp/.X11-unix/X$N" ] || [ -e "/tmp/.X$N-lock" ]; do N=$((N + 1)); done
  Xvfb ":$N" -screen 0 1280x820x24 -nolisten tcp >"$DATA/xvfb.log" 2>&1 &
  XPID=$!
  for _ in $(seq 1 300); do
    [ -e "/tmp/.X11-unix/X$N" ] && { up=1; break; }
    kill -0 "$XPID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$up" ] && break
  kill "$XPID" 2>/dev/null || true
  XPID=""
  N=$((N + 1))
done
[ -n "$up" ] || {
  echo "Xvfb không khởi động được" >&2
  cat "$DATA/xvfb.log" >&2
  exit 1
}
export DISPLAY=":$N"
HOME="$DATA" XDG_CONFIG_HOME="$DATA" openbox >"$DATA/openbox.log" 2>&1 &
WMPID=$!
# The manager is up once it has announced itself on the root window.
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || {
  echo "openbox không khởi động được" >&2
  cat "$DATA/openbox.log" >&2
  exit 1
}
[ -n "${ZAREM_SCREENSHOT_DIR:-}" ] && mkdir -p "$ZAREM_SCREENSHOT_DIR"
HOME="$DATA" XDG_CONFIG_HOME="$DATA" QT_QPA_PLATFORM=xcb ZAREM_WINDOW_MANAGER=openbox \
  timeout 600 "$TESTS" --gtest_filter="$FILTER" "$@"
