# Sourced by the benchmarks that drive the real executable: `build_test_targets <targets…>`
# configures the test build once (the same program, with WebDriver automation and the markers
# the measurements wait for) and builds the named targets in it. Expects to run from the
# repository's root; sets `test_build` to the build folder.
test_build="$PWD/build/native-test"

build_test_targets() {
  if [[ ! -x "$test_build/quelvo-desktop" ]]; then
    cmake -S native -B "$test_build" -DPROFILE="${PROFILE:-local}" -DQUELVO_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$test_build" -j"$(nproc)" --target "$@" >/dev/null
}
