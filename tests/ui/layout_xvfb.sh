#!/usr/bin/env bash
# Runs the layout and list-fit tests of the UI test binary in a real X
# window: Xvfb at 1280x820 with the machine's own fonts, where text is as wide
# as a user sees it (the offscreen platform draws narrower and hides cuts).
# Pictures go to $ZAREM_SCREENSHOT_DIR when it is set. ZAREM_XVFB_SCREEN
# (1280x820 unless set) gives a larger screen for the 1366x768 cases.
#
#   tests/ui/layout_xvfb.sh <zarem_ui_tests> [extra gtest arguments]
set -euo pipefail
TESTS="${1:?the UI test binary}"
shift
[ -x "$TESTS" ] || { echo "Không tìm thấy chương trình kiểm thử: $TESTS" >&2; exit 1; }
if ! command -v xvfb-run >/dev/null; then
  echo "Cần xvfb-run (gói xvfb)" >&2
  # Skipped on a developer's machine without Xvfb (CTest reads 77); in CI the tool must be there.
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
FILTER="${ZAREM_LAYOUT_FILTER:-ListFitShellTest.*:ListRowsShellTest.*:DialogRoomShellTest.*:SidebarFit.*:DbToolsViewTest.ConfirmationsReadWhole:CloudPanelViewTest.SenderFields*:DialogsFitShellTest.*:QtTranslation.FileDialog*:FormBlocks.TitleHeader*}"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
[ -n "${ZAREM_SCREENSHOT_DIR:-}" ] && mkdir -p "$ZAREM_SCREENSHOT_DIR"
HOME="$DATA" XDG_CONFIG_HOME="$DATA" QT_QPA_PLATFORM=xcb \
  timeout 600 xvfb-run -a -s "-screen 0 ${ZAREM_XVFB_SCREEN:-1280x820}x24" "$TESTS" --gtest_filter="$FILTER" "$@"
