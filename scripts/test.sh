#!/usr/bin/env bash
# Builds Quillon and runs every test. The end-to-end tests need an X
# display: the tests run under a fresh Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$root/build"
# A case that fails is run once more, and its first failure stays in the
# output: a window system under load can be late with focus or a frame.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --repeat until-pass:2 "$@"
