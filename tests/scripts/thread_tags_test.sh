#!/usr/bin/env bash
# Tests of scripts/check-thread-tags: the source tree keeps to the thread
# vocabulary and tags every public member of the core, and the checker
# refuses what lies outside it and a public member of class Core without a
# tag (a table of small files, each checked in a folder of its own).
# Usage: thread_tags_test.sh SOURCE_DIR
set -uo pipefail

source_dir="$1"
check="$source_dir/scripts/check-thread-tags"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# ---- the source tree itself
if ! out="$("$check" "$source_dir" 2>&1)"; then
    fail "the source tree has thread tags outside the vocabulary:"
    printf '%s\n' "$out" >&2
fi

# ---- the checker on one small file per case: FILE|TEXT|want (ok or bad);
# "\n" in TEXT starts a new line
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
n=0
while IFS='|' read -r file text want; do
    n=$((n + 1))
    dir="$work/$n"
    mkdir -p "$dir/$(dirname "$file")"
    printf '%b\n' "$text" >"$dir/$file"
    "$check" "$dir" >"$work/out" 2>&1
    status=$?
    case "$want:$status" in
    ok:0 | bad:1) ;;
    *) fail "[$file] '$text': status $status, want $want; output: $(cat "$work/out")" ;;
    esac
done <<'TABLE'
a.h|/// Draws. [main-thread]|ok
a.h|/// Reads. [main-thread, audio-thread, timer-thread]|ok
a.h|/// Runs. [audio-thread & core audio mutex & take-over]|ok
a.h|/// Logs. [any-thread & not audio-thread]|ok
a.h|/// [main-thread & !active] [audio-thread & active & !processing]|ok
a.cpp|[[nodiscard]] bool f(int (&a)[2]); // a in [0, 1]; [main-thread, timer-thread]|ok
a.cpp|const char* s = "[ui-thread]";|ok
build/a.h|/// [ui-thread]|ok
a.h|/// Draws. [ui-thread]|bad
a.h|/// Reads. [timer-thread, main-thread]|bad
a.h|/// Reads. [main-thread, main-thread]|bad
a.h|/// [any-thread, audio-thread]|bad
a.h|/// [any-thread & ui-thread]|bad
a.h|/// [main-thread, not processing]|bad
a.h|/// [update side]|bad
a.h|/// [thread-safe]|bad
a.h|/// [setup]|bad
a.cpp|/* runs on a [worker] */|bad
a.h|/// Moves the edits. [audio-thread or\n/// main-thread]|bad
a.md|Frames run on the [UI thread].|bad
core/Core.h|class Core {\npublic:\n    /// Runs. [main-thread]\n    void run();\n    void stop();  // [main-thread]\n};|ok
core/Core.h|class Core {\npublic:\n    /// Adds two\n    /// numbers. [any-thread]\n    int add(int a,\n            int b);\n};|ok
core/Core.h|class Core {\npublic:\n    void run();\n};|bad
core/Core.h|class Core {\npublic:\n    /// Reads. [any-thread]\n    int read() const;\n    int peek() const;\n};|bad
core/Core.h|class Core {\npublic:\n    /// Set at start. [main-thread]\n    int width = 0;\n    int height = 0;\n};|ok
core/Core.h|class Core {\npublic:\n    /// Set at start. [main-thread]\n    int width = 0;\n\n    int height = 0;\n};|bad
core/Core.h|class Core {\npublic:\n    static constexpr int k_slots = 4;\n    using Id = int;\n    Core(const Core\&) = delete;\n    struct Rec {\n        void f();\n    };\nprotected:\n    int kinds_ = 0;\nprivate:\n    void helper();\n};|ok
core/Core.h|class Core {\nprivate:\n    void helper();\npublic:\n    int count() const { return 0; }\n};|bad
TABLE

[ "$failures" -eq 0 ] || exit 1
echo "thread tags: all checks passed"
