#!/bin/sh
# Runs every fuzzer for SECONDS (default 60) each, starting from the
# committed seeds plus whatever earlier runs of this build found, and fails
# on the first finding.  Needs the fuzzers built: cmake --workflow --preset fuzz
#
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}

for fuzzer in fuzz_to_utf8 fuzz_from_utf8 fuzz_kernels_to_utf8 fuzz_kernels_from_utf8 fuzz_core \
    fuzz_strpatch fuzz_utf8_check fuzz_detect; do
    work="$build/corpus/$fuzzer"
    artifacts="$build/artifacts/$fuzzer/"
    mkdir -p "$work" "$artifacts"
    # strpatch needs inputs longer than its 16384-byte window.
    max_len=4096
    [ "$fuzzer" = fuzz_strpatch ] && max_len=40000
    # The detector's first checkpoint is at 4 KiB.
    [ "$fuzzer" = fuzz_detect ] && max_len=10000
    echo "== $fuzzer for ${seconds}s"
    # -close_fd_mask=2: the decoder names odd state words on stderr at every
    # call; libFuzzer and the sanitizers keep reporting on a copy of it.
    if ! "$build/bin/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="$artifacts" \
        "$work" "fuzz/corpus/$fuzzer" 2>"$build/$fuzzer.log"; then
        tail -n 60 "$build/$fuzzer.log"
        # Replay the saved inputs with stderr open, to show which promise broke.
        for input in "$artifacts"*; do
            [ -f "$input" ] && "$build/bin/$fuzzer" "$input" 2>&1 | grep -E 'contract broken|ERROR' || true
        done
        echo "$fuzzer: FINDING, input saved under $artifacts" >&2
        exit 1
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )|cov:.*DONE' "$build/$fuzzer.log" || true
done
