#!/usr/bin/env bash
# Builds Quillon and runs every test. The end-to-end tests need an X
# display: the tests run under a fresh Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$root/build"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# A case that fails is run once more, and its first failure stays in the
# output. A case that passes only the second time is still a fault to find:
# the list of them ends the output.
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --repeat until-pass:2 "$@" 2>&1 | tee "$log" ||
  status=$?

# Every case in one process, in a shuffled order, three times over: a case
# that leans on what another left behind fails here.
# (Only for the whole suite: arguments choose some of ctest's cases.)
shuffled=0
summary=()
if [ $# -eq 0 ]; then
  # The seed is named so that an order that fails can be run again.
  seed=$((RANDOM % 90000 + 1))
  for suite in unit_tests gui_tests; do
    echo "== $suite: every case in one process, shuffled (seeds $seed to $((seed + 2))), three rounds"
    if xvfb-run -a -s "-screen 0 1920x1080x24" "tests/$suite" --gtest_shuffle --gtest_random_seed="$seed" \
        --gtest_repeat=3 --gtest_brief=1; then
      summary+=("$suite passed")
    else
      summary+=("$suite FAILED (seed $seed)")
      shuffled=1
    fi
  done
fi

# Cases whose result line shows a failure and, later, a pass.
second="$(awk '
  match($0, /Test +#[0-9]+: [^ ]+ /) {
    name = substr($0, RSTART, RLENGTH); sub(/Test +#[0-9]+: /, "", name); sub(/ $/, "", name)
    if ($0 ~ /\*\*\*/) failed[name] = 1
    else if ($0 ~ / Passed /) { if (name in failed && !(name in listed)) { listed[name] = 1; out = out (out ? ", " : "") name } }
  }
  END { print (out ? out : "none") }' "$log")"
[ ${#summary[@]} -eq 0 ] || echo "Shuffled in one process, three rounds: $(IFS=,; echo "${summary[*]}" | sed 's/,/, /g')"
echo "Passed only on a second run: $second"
# The count of ctest's cases, as the last line.
awk 'match($0, /tests passed, [0-9]+ tests failed out of [0-9]+/) {
       split(substr($0, RSTART, RLENGTH), n, /[^0-9]+/); failed = n[2]; total = n[3] }
     END { if (total != "") printf "ctest: %d passed, %d failed\n", total - failed, failed }' "$log"
[ "$status" -eq 0 ] && [ "$shuffled" -eq 0 ]
