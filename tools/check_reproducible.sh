#!/bin/sh
# Builds the shared library and the tools from this tree in two folders of
# different names and depths, and fails unless the binaries are byte for
# byte the same: no path of the checkout or of the build folder may get
# into them.  Used by CI; takes a minute or two.
#
#   tools/check_reproducible.sh [SCRATCH_DIR]
set -eu
cd "$(dirname "$0")/.."
scratch=${1:-$(mktemp -d)}
a="$scratch/a"
b="$scratch/second/copy/b"
rm -rf "$a" "$b"
for dir in "$a" "$b"; do
    mkdir -p "$dir"
    # The files git knows, as they are in the working tree.
    git ls-files -z | xargs -0 cp --parents -t "$dir"
    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCJK_BUILD_TESTS=OFF -DCJK_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir/build" --target cjkcodeshims strpatch cjkconv >/dev/null
done
status=0
for file in lib/libcjkcodeshims.so lib/libtextencoding.so bin/strpatch bin/cjkconv; do
    if cmp -s "$a/build/$file" "$b/build/$file"; then
        echo "same: $file"
    else
        echo "DIFFERENT: $file (built in $a and in $b)" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && rm -rf "$scratch"
exit "$status"
