#!/usr/bin/env bash
# Tests of scripts/common.sh: the job count the scripts use, and the test run
# that reruns failed tests by name (after -E, ctest's numbers are not those
# of a full run).
# Usage: common_test.sh SOURCE_DIR
set -uo pipefail

source_dir="$1"
# shellcheck source=scripts/common.sh
source "$source_dir/scripts/common.sh"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# ---- job counts: ORVA_JOBS first, then the tool's own variable, then nproc
cpus="$(nproc)"
while IFS='|' read -r orva build ctest_level variable want; do
    got="$(env -u ORVA_JOBS -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL \
        ${orva:+ORVA_JOBS=$orva} ${build:+CMAKE_BUILD_PARALLEL_LEVEL=$build} \
        ${ctest_level:+CTEST_PARALLEL_LEVEL=$ctest_level} \
        bash -c 'source "$1/scripts/common.sh" && orva_jobs "$2"' _ "$source_dir" "$variable" 2>/dev/null)"
    status=$?
    want="${want//CPUS/$cpus}"
    if [ "$want" = "error" ]; then
        [ "$status" -ne 0 ] || fail "jobs [$orva|$build|$ctest_level] for $variable: accepted, gave [$got]"
    elif [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
        fail "jobs [$orva|$build|$ctest_level] for $variable: [$got] (status $status), want [$want]"
    fi
done <<'TABLE'
|||CMAKE_BUILD_PARALLEL_LEVEL|CPUS
3|||CMAKE_BUILD_PARALLEL_LEVEL|3
3|5|7|CMAKE_BUILD_PARALLEL_LEVEL|3
3|5|7|CTEST_PARALLEL_LEVEL|3
|5|7|CMAKE_BUILD_PARALLEL_LEVEL|5
|5|7|CTEST_PARALLEL_LEVEL|7
|5||CTEST_PARALLEL_LEVEL|CPUS
0|||CTEST_PARALLEL_LEVEL|error
x2|||CTEST_PARALLEL_LEVEL|error
|-1||CMAKE_BUILD_PARALLEL_LEVEL|error
TABLE

# ---- failed tests rerun by name after a run that left tests out
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(rerun NONE)
enable_testing()
add_test(NAME first_passes COMMAND true)
add_test(NAME second_fails COMMAND sh -c "echo ran-second; exit 1")
add_test(NAME third_passes COMMAND sh -c "echo ran-third")
add_test(NAME "Suite/Case.Name/0" COMMAND sh -c "echo ran-param; exit 1")
add_test(NAME "Suite/Case.Name/01" COMMAND sh -c "echo ran-other")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || fail "the sample project does not configure"
out="$(orva_run_tests "$work/build" 2 -E first_passes 2>&1)" && fail "a failing run returned success"
rerun="${out#*== failed tests, run again one at a time ==}"
[ "$rerun" != "$out" ] || fail "no rerun after failed tests:
$out"
for want in ran-second ran-param; do
    grep -q "$want" <<<"$rerun" || fail "the rerun missed a failed test ($want):
$rerun"
done
for unwanted in first_passes third_passes ran-third ran-other; do
    grep -q "$unwanted" <<<"$rerun" && fail "the rerun ran a test that did not fail ($unwanted):
$rerun"
done

# A passing run after a failing one reruns nothing and returns success.
out="$(orva_run_tests "$work/build" 2 -R third_passes 2>&1)" || fail "a passing run returned failure:
$out"
grep -q "run again" <<<"$out" && fail "a passing run reran tests:
$out"

# ---- scripts/run after a build: a build that fails stops it with the
# build's status and says nothing of the program; a build that succeeds
# without the program says the build did not produce it. A copy of the
# scripts runs with a setup that does nothing and a cmake whose build ends
# with the status the case gives.
run_root="$(mktemp -d)"
trap 'rm -rf "$work" "$run_root"' EXIT
mkdir -p "$run_root/scripts" "$run_root/bin" "$run_root/build"
cp "$source_dir/scripts/run" "$source_dir/scripts/common.sh" "$run_root/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$run_root/scripts/setup"
printf '#!/usr/bin/env bash\n[ "$1" = --build ] && exit "${FAKE_BUILD_STATUS:-0}"\nexit 0\n' >"$run_root/bin/cmake"
chmod +x "$run_root/scripts/setup" "$run_root/bin/cmake" "$run_root/scripts/run"
for build_status in 0 3; do
    said="$(PATH="$run_root/bin:$PATH" FAKE_BUILD_STATUS=$build_status ORVA_JOBS=1 ORVA_BUILD_DIR="$run_root/build" \
        "$run_root/scripts/run" 2>&1 >/dev/null)"
    status=$?
    if [ "$build_status" = 0 ]; then
        [ "$status" = 1 ] || fail "run without the program: status $status, want 1"
        [[ "$said" == *"the build finished but did not produce the standalone program $run_root/build/app/OrvaStudio"* ]] ||
            fail "run without the program: [$said]"
    else
        [ "$status" = 3 ] || fail "run after a failed build: status $status, want the build's 3"
        [[ "$said" != *OrvaStudio* ]] || fail "run after a failed build talks of the program: [$said]"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
