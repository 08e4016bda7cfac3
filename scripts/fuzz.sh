#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, default 20), with the target's dictionary (fuzz/NAME.dict)
# where it has one. fuzz_translate and fuzz_validator run longer
# (FUZZ_LONG_SECONDS, default 180): the inputs on which the two pattern
# engines part (long classes, counted groups) take them minutes to reach.
# Without a clang that has libFuzzer, says so and stops without failing.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG=${CLANG:-$(command -v clang++-19 || command -v clang++ || true)}
if [ -z "$CLANG" ] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}' \
    | "$CLANG" -x c++ -fsanitize=fuzzer - -o /tmp/varnitel-fuzz-probe 2>/dev/null; then
  echo "fuzz: no clang with libFuzzer; skipped"
  exit 0
fi
CC=${CLANG/clang++/clang}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CLANG" \
  -DVARNITEL_BUILD_FUZZ=ON -DVARNITEL_BUILD_MODULE=OFF -DVARNITEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "${JOBS:-2}"
short_seconds=${FUZZ_SECONDS:-20}
long_seconds=${FUZZ_LONG_SECONDS:-180}
for target in build/fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  case "$name" in
    fuzz_translate | fuzz_validator) seconds=$long_seconds ;;
    *) seconds=$short_seconds ;;
  esac
  corpus=build/fuzz/corpus-$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  dict=fuzz/${name#fuzz_}.dict
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    $( [ -f "$dict" ] && echo "-dict=$dict" ) \
    -print_final_stats=0 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 | tail -n 2
done
