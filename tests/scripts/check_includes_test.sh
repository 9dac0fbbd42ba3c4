#!/usr/bin/env bash
# Tests of scripts/check-includes on small trees made here: each rule finds
# the include that breaks it (also when written relative to the file), lets
# the view base through, looks into sub-folders, leaves the window's own
# files in render/ alone, checks only the rules it is given, and refuses an
# unknown rule; the folder table ("layers") finds an include of a higher
# folder, lets a folder include its own files, the folders below it, system
# headers and files outside the tree, leaves tests/ alone, and wants a row
# for every subsystem the build lists.
# Usage: check_includes_test.sh SOURCE_DIR
set -uo pipefail

check="$1/scripts/check-includes"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ui/tools" "$work/views" "$work/render" "$work/core"
for h in UI_View.h UI_State.h Render_Ctx.h View_Host.h UI_View_Knob.h; do : >"$work/views/$h"; done
: >"$work/render/RV_Prop.h"
: >"$work/ui/UI_Wnd.h"
: >"$work/core/Core.h"
cat >"$work/ui/UI_Wnd.cpp" <<'CPP'
#include "views/UI_View.h"
#include "views/UI_State.h"
#include "views/UI_View_Knob.h"
#  include <render/RV_Prop.h>
CPP
printf '#include "views/UI_View_Knob.h"\n#include "render/RV_Prop.h"\n' >"$work/ui/tools/Checker.cpp"
printf '#include "../views/UI_View_Knob.h"\n#include "views/Render_Ctx.h"\n#include "views/View_Host.h"\n' >"$work/render/RV_Box.cpp"
printf '#include "views/UI_View_Knob.h"\n#include "ui/UI_Wnd.h"\n#include "core/Core.h"\n' >"$work/render/ORVA_UI.cpp"
printf '#include "ui/UI_Wnd.h"\n#include "views/View_Host.h"\n' >"$work/views/UI_View_Knob.cpp"
printf '#include "../core/Core.h"\n' >"$work/render/RenderView.cpp"

# rules | exit status | the output, line for line
while IFS='|' read -r rules want_status want; do
    # shellcheck disable=SC2086
    got="$("$check" --root "$work" $rules 2>/dev/null | cut -d' ' -f1-3 | tr '\n' ';')"
    # shellcheck disable=SC2086
    "$check" --root "$work" $rules >/dev/null 2>&1
    status=$?
    [ "$status" = "$want_status" ] || fail "[$rules]: status $status, want $want_status"
    [ "$got" = "$want" ] || fail "[$rules]: [$got], want [$want]"
done <<'TABLE'
ui-views|1|ui/UI_Wnd.cpp:3: ui-views: #include;ui/tools/Checker.cpp:1: ui-views: #include;
ui-render|1|ui/UI_Wnd.cpp:4: ui-render: #include;ui/tools/Checker.cpp:2: ui-render: #include;
render-views|1|render/RV_Box.cpp:1: render-views: #include;
views-window|1|views/UI_View_Knob.cpp:1: views-window: #include;
views-core|1|render/RenderView.cpp:1: views-core: #include;
|1|ui/UI_Wnd.cpp:3: ui-views: #include;ui/tools/Checker.cpp:1: ui-views: #include;ui/UI_Wnd.cpp:4: ui-render: #include;ui/tools/Checker.cpp:2: ui-render: #include;render/RV_Box.cpp:1: render-views: #include;views/UI_View_Knob.cpp:1: views-window: #include;render/RenderView.cpp:1: views-core: #include;
no-such-rule|2|
TABLE

# A tree that keeps the rules passes.
sed -i '/UI_View_Knob\|RV_Prop/d' "$work/ui/UI_Wnd.cpp" "$work/ui/tools/Checker.cpp"
sed -i '/UI_View_Knob/d' "$work/render/RV_Box.cpp"
sed -i '/UI_Wnd\|Core/d' "$work/views/UI_View_Knob.cpp" "$work/render/RenderView.cpp"
"$check" --root "$work" >/dev/null 2>&1 || fail "a tree that keeps the rules does not pass"

# The folder table on a tree of lower folders. Each line of a file that
# breaks it ends in "# up".
layers="$work/layers"
mkdir -p "$layers/platform" "$layers/foundation/sub" "$layers/core" "$layers/product" "$layers/tests/core"
: >"$layers/platform/Paths.h"
: >"$layers/product/Product.h"
: >"$layers/core/Core.h"
cat >"$layers/foundation/Log.h" <<'CPP'
#include <vector>
#include "platform/Paths.h"
#include "Log_Sink.h"
#include "sdk/lib.h"
CPP
printf '#include "../../core/Core.h"\n' >"$layers/foundation/sub/Text.cpp"
printf '#include "core/Core.h"\n#include "product/Product.h"\n' >"$layers/core/Core.cpp"
printf '#include "product/Product.h"\n#include "core/Core.h"\n' >"$layers/tests/core/Core_test.cpp"
printf 'set(ORVA_SUBSYSTEMS\n  platform foundation core product)\n' >"$layers/CMakeLists.txt"
want='foundation/sub/Text.cpp:1: layers: #include;core/Core.cpp:2: layers: #include;'
got="$("$check" --root "$layers" layers 2>/dev/null | cut -d' ' -f1-3 | tr '\n' ';')"
[ "$got" = "$want" ] || fail "[layers]: [$got], want [$want]"
got="$("$check" --root "$layers" layers 2>/dev/null)"
[[ "$got" == *'core/Core.cpp:2: layers: #include "product/Product.h" (core/ may include foundation/, platform/)'* ]] ||
    fail "[layers]: a break does not say what the folder may include"
"$check" --root "$layers" >/dev/null 2>&1
[ $? = 1 ] || fail "a tree with an upward include passes"
# A subsystem without a row breaks the table.
printf 'set(ORVA_SUBSYSTEMS\n  platform foundation core product vendor)\n' >"$layers/CMakeLists.txt"
sed -i '/product/d' "$layers/core/Core.cpp"
rm "$layers/foundation/sub/Text.cpp"
got="$("$check" --root "$layers" layers 2>/dev/null | tr '\n' ';')"
[ "$got" = 'CMakeLists.txt:1: layers: subsystem vendor (every subsystem needs a row in FOLDERS);' ] ||
    fail "[layers]: a subsystem without a row: [$got]"
printf 'set(ORVA_SUBSYSTEMS\n  platform foundation core product)\n' >"$layers/CMakeLists.txt"
"$check" --root "$layers" >/dev/null 2>&1 || fail "a tree that includes downward only does not pass"

[ "$failures" -eq 0 ] || exit 1
echo "check-includes: all cases passed"
