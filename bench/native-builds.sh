# Sourced by the benchmarks that build native programs; expects to run from the repository's root.
# `build_native_targets <targets…>` builds in the release-like build (`build`);
# `build_test_targets <targets…>` in the test build (`test_build`): the same program with WebDriver
# automation and the markers the measurements wait for. Each folder is configured once.
build="$PWD/build/native"
test_build="$PWD/build/native-test"

build_native_targets() {
  [[ -f "$build/CMakeCache.txt" ]] || cmake -S native -B "$build" -DPROFILE="${PROFILE:-local}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}

build_test_targets() {
  if [[ ! -x "$test_build/quelvo-desktop" ]]; then
    cmake -S native -B "$test_build" -DPROFILE="${PROFILE:-local}" -DQUELVO_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$test_build" -j"$(nproc)" --target "$@" >/dev/null
}
