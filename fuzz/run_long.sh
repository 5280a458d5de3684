#!/bin/sh
# The long fuzzing run, kept out of CI: every fuzzer for MINUTES (default 30)
# each.  Builds the fuzzers first.
#
#   fuzz/run_long.sh [MINUTES]
set -eu
cd "$(dirname "$0")/.."
minutes=${1:-30}
cmake --workflow --preset fuzz
exec fuzz/run.sh "$((minutes * 60))"
