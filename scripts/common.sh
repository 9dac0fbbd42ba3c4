# Shared by scripts/run and scripts/test (sourced, not run).

# Prints the number of parallel jobs to use: ORVA_JOBS when set, else the
# variable named by $1 (CMAKE_BUILD_PARALLEL_LEVEL for builds,
# CTEST_PARALLEL_LEVEL for tests) when set, else the number of processors.
# A value that is not a positive whole number stops the script.
orva_jobs() {
    local from="ORVA_JOBS" value="${ORVA_JOBS:-}"
    if [ -z "$value" ] && [ -n "${1:-}" ]; then
        from="$1"
        value="${!1:-}"
    fi
    if [ -z "$value" ]; then
        nproc
        return
    fi
    if ! [[ "$value" =~ ^[0-9]+$ ]] || [ "$value" -lt 1 ]; then
        echo "$from must be a positive whole number of jobs, not [$value]" >&2
        exit 2
    fi
    echo "$value"
}

# Runs ctest in the build folder $1 with $2 jobs and the further arguments;
# when tests fail, runs those again one at a time, so their output ends the
# log (with many tests in parallel it is far from the end). Returns ctest's
# status of the first run.
orva_run_tests() {
    local build_dir="$1" jobs="$2"
    shift 2
    # ctest keeps the list of an earlier run when every test passes.
    rm -f "$build_dir/Testing/Temporary/LastTestsFailed.log"
    local status=0
    (cd "$build_dir" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
    if [ "$status" -ne 0 ]; then
        echo "== failed tests, run again one at a time =="
        orva_rerun_failed "$build_dir" || true
    fi
    return "$status"
}

# Runs again, one at a time and by name, the tests the last ctest run in the
# build folder $1 listed as failed. ctest numbers tests within each run's
# selection (with -E or -L the numbers differ from a full run), so its own
# --rerun-failed, which goes by number, can pick other tests.
orva_rerun_failed() {
    local log="$1/Testing/Temporary/LastTestsFailed.log"
    [ -s "$log" ] || return 0
    local names=() line name
    while IFS= read -r line; do
        name="${line#*:}"
        [ -n "$name" ] && names+=("$(printf '%s' "$name" | sed 's/[][\\.^$*+?(){}|]/\\&/g')")
    done <"$log"
    [ "${#names[@]}" -gt 0 ] || return 0
    local regex
    regex="^($(IFS='|'; echo "${names[*]}"))\$"
    (cd "$1" && ctest --output-on-failure -j 1 -R "$regex")
}
