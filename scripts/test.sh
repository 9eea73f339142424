#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Installs what it needs first.
# With CI=true (or --strict): warnings are errors, qmllint checks every QML file, and the suite
# runs a second time in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

strict=0
if [ "${CI:-}" = true ] || [ "${1:-}" = --strict ]; then strict=1; fi
jobs=$(nproc)

# CI also drives the phone page in a real browser.
if [ $strict = 1 ]; then export WITH_BROWSER=1; fi
bash scripts/install-deps.sh

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_suite() { # run_suite DIR
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

timed() { # timed NAME COMMAND...: runs it and says how long it took
  local name=$1 start=$SECONDS; shift
  "$@"
  echo "== $name took $((SECONDS - start)) s"
}

if [ $strict = 1 ]; then
  echo "== qmllint"
  /usr/lib/qt5/bin/qmllint qml/*.qml qml/*/*.qml tests/qml/*.qml
fi

echo "== build and test"
werror=OFF
[ $strict = 1 ] && werror=ON
timed build build build -DLUMETRA_WERROR=$werror
timed "test suite" run_suite build

if [ $strict = 1 ]; then
  echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
  timed "sanitizer build" build build-asan -DLUMETRA_WERROR=ON -DLUMETRA_SANITIZE=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LUMETRA_SANITIZERS=1 # memory bounds are checked in the plain build
  timed "sanitizer test suite" run_suite build-asan
fi
