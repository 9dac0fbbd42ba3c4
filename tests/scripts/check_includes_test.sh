#!/usr/bin/env bash
# Tests of scripts/check-includes on small trees made here: each rule finds
# the include that breaks it (also when written relative to the file), lets
# the view base through, looks into sub-folders, leaves the window's own
# files in render/ alone, checks only the rules it is given, and refuses an
# unknown rule; the folder table ("layers") finds an include of a higher
# folder, lets a folder include its own files, the folders below it, system
# headers and files outside the tree, leaves tests/ alone, and wants a row
# for every subsystem the build lists. Both look at what a file reaches
# through the headers it includes, not only at what it names: a view that
# includes a header bringing the window or the core with it breaks the seam,
# and the break names the file reached.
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
|1|ui/UI_Wnd.cpp:4: layers: #include;ui/tools/Checker.cpp:2: layers: #include;ui/UI_Wnd.cpp:3: ui-views: #include;ui/tools/Checker.cpp:1: ui-views: #include;ui/UI_Wnd.cpp:4: ui-render: #include;ui/tools/Checker.cpp:2: ui-render: #include;render/RV_Box.cpp:1: render-views: #include;views/UI_View_Knob.cpp:1: views-window: #include;render/RenderView.cpp:1: views-core: #include;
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

# What a file reaches through its includes: each header below is allowed by
# name, but brings the window or the core with it (as render/Render_Wnd.h,
# render/ORVA_UI.h, core/Core_Startup.h and product/ORVA.h do).
reach="$work/reach"
mkdir -p "$reach/ui" "$reach/views" "$reach/render" "$reach/core" "$reach/product"
for h in UI_View.h Render_Ctx.h View_Host.h; do : >"$reach/views/$h"; done
: >"$reach/ui/UI_Wnd.h"
: >"$reach/core/Core.h"
: >"$reach/render/RV_Prop.h"
printf '#include "ui/UI_Wnd.h"\n' >"$reach/render/Render_Wnd.h"
printf '#include "render/Render_Wnd.h"\n' >"$reach/render/ORVA_UI.h"
printf '#include "core/Core.h"\n' >"$reach/core/Core_Startup.h"
printf '#include "core/Core.h"\n' >"$reach/product/ORVA.h"
printf '#include "render/RV_Prop.h"\n' >"$reach/ui/UI_Probe.h"
printf '#include "views/UI_View.h"\n#include "render/Render_Wnd.h"\n' >"$reach/views/UI_View_Knob.cpp"
printf '#include "views/View_Host.h"\n#include "render/ORVA_UI.h"\n' >"$reach/views/UI_View_Menu.cpp"
printf '#include "core/Core_Startup.h"\n' >"$reach/views/UI_View_Vum.cpp"
printf '#include "views/Render_Ctx.h"\n#include "product/ORVA.h"\n' >"$reach/render/RV_Box.cpp"
printf '#include "ui/UI_Probe.h"\n' >"$reach/ui/UI_Wnd.cpp"
printf '#include "core/Core_Startup.h"\n' >"$reach/core/Core.cpp"  # its own folder: passes
printf '#include "product/ORVA.h"\n' >"$reach/core/Core_Hooks.cpp"
# rules | the output, line for line (every row exits 1)
while IFS='|' read -r rules want; do
    # shellcheck disable=SC2086
    got="$("$check" --root "$reach" $rules 2>/dev/null | tr '\n' ';')"
    # shellcheck disable=SC2086
    "$check" --root "$reach" $rules >/dev/null 2>&1
    status=$?
    [ "$status" = 1 ] || fail "[$rules] through includes: status $status, want 1"
    [ "$got" = "$want" ] || fail "[$rules] through includes: [$got], want [$want]"
done <<'TABLE'
views-window|views/UI_View_Knob.cpp:2: views-window: #include "render/Render_Wnd.h" (views and render views reach the window only through views/View_Host.h; reaches ui/UI_Wnd.h);views/UI_View_Menu.cpp:2: views-window: #include "render/ORVA_UI.h" (views and render views reach the window only through views/View_Host.h; reaches ui/UI_Wnd.h);
views-core|render/RV_Box.cpp:2: views-core: #include "product/ORVA.h" (views and render views reach the core only through views/View_Host.h; reaches core/Core.h);views/UI_View_Vum.cpp:1: views-core: #include "core/Core_Startup.h" (views and render views reach the core only through views/View_Host.h; reaches core/Core.h);
ui-render|ui/UI_Probe.h:1: ui-render: #include "render/RV_Prop.h" (ui/ includes nothing of render/);ui/UI_Wnd.cpp:1: ui-render: #include "ui/UI_Probe.h" (ui/ includes nothing of render/; reaches render/RV_Prop.h);
layers|core/Core_Hooks.cpp:1: layers: #include "product/ORVA.h" (core/ may include foundation/, platform/);ui/UI_Probe.h:1: layers: #include "render/RV_Prop.h" (ui/ may include views/, vg/, core/, dsplib/, foundation/, platform/);ui/UI_Wnd.cpp:1: layers: #include "ui/UI_Probe.h" (ui/ may include views/, vg/, core/, dsplib/, foundation/, platform/; reaches render/RV_Prop.h);
TABLE

[ "$failures" -eq 0 ] || exit 1
echo "check-includes: all cases passed"
