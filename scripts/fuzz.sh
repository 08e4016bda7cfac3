#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, default 20), JOBS of them at once, with the target's
# dictionary (fuzz/NAME.dict) where it has one. fuzz_translate and
# fuzz_validator run longer (FUZZ_LONG_SECONDS, default 180): the inputs on
# which the two pattern engines part (long classes, counted groups) take them
# minutes to reach.
#
# With --tests, the C++ tests are built in the same tree and run first: the
# libraries are compiled once, with AddressSanitizer and
# UndefinedBehaviorSanitizer, for the tests and the fuzz targets alike.
# Without a clang that has libFuzzer, --tests builds them with the default
# compiler in a sanitizer tree of their own (build/asan); the fuzz targets
# are then skipped, with a word, not a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
with_tests=OFF
[ "${1:-}" = "--tests" ] && with_tests=ON

run_tests() {
  # halt_on_error: a recoverable UndefinedBehaviorSanitizer report fails the
  # test instead of scrolling past. The small-stack tests size threads by the
  # frames the compiler lays out, which detecting use after return moves to
  # a stack of the sanitizer's own.
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$1" --output-on-failure --parallel "${JOBS:-2}"
}

CLANG=${CLANG:-$(command -v clang++-19 || command -v clang++ || true)}
if [ -z "$CLANG" ] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}' \
    | "$CLANG" -x c++ -fsanitize=fuzzer - -o /tmp/varnitel-fuzz-probe 2>/dev/null; then
  if [ "$with_tests" = ON ]; then
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DVARNITEL_SANITIZE=ON -DVARNITEL_BUILD_MODULE=OFF >/dev/null
    cmake --build build/asan -j "${JOBS:-2}"
    run_tests build/asan
  fi
  echo "fuzz: no clang with libFuzzer; skipped"
  exit 0
fi
CC=${CLANG/clang++/clang}
# Line tables are all a sanitizer's report reads.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CLANG" \
  -DVARNITEL_BUILD_FUZZ=ON -DVARNITEL_BUILD_MODULE=OFF -DVARNITEL_BUILD_TESTS=$with_tests >/dev/null
cmake --build build/fuzz -j "${JOBS:-2}"
[ "$with_tests" = ON ] && run_tests build/fuzz
# Two targets at a time (JOBS), the long ones first; a target's words are
# printed when it ends, all of them when it failed.
export LONG_TARGETS="fuzz_translate fuzz_validator"
fuzz_one() {
  target=$1
  name=$(basename "$target")
  seconds=${FUZZ_SECONDS:-20}
  [[ " $LONG_TARGETS " == *" $name "* ]] && seconds=${FUZZ_LONG_SECONDS:-180}
  corpus=build/fuzz/corpus-$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  dict=fuzz/${name#fuzz_}.dict
  log=build/fuzz/$name.log
  status=0
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    $( [ -f "$dict" ] && echo "-dict=$dict" ) \
    -print_final_stats=0 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    printf 'fuzz: %s for %ss\n%s\n' "$name" "$seconds" "$(tail -n 2 "$log")"
  else
    printf 'fuzz: %s for %ss FAILED (%s)\n%s\n' "$name" "$seconds" "$status" "$(tail -n 80 "$log")"
  fi
  return "$status"
}
export -f fuzz_one
printf 'build/fuzz/fuzz/%s\n' $LONG_TARGETS | cat - <(printf '%s\n' build/fuzz/fuzz/fuzz_*) | awk '!seen[$0]++' |
  xargs -P "${JOBS:-2}" -n 1 bash -c 'fuzz_one "$1" || exit 1' _
