#pragma once
// A window without a core (UI scale 1, the frame time set by the test), one
// owner view, and render properties loaded from a small YAML view file.

#include "../ui/Skin_Fixture.h"

#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rendertest {

using namespace QEV::UI;

struct Render_Fixture {
    UI_Wnd wnd;
    UI_View owner{&wnd};
    UI_Def def;
    std::unique_ptr<uitest::Yaml_Root> file;

    Render_Fixture() { owner.name = "owner"; }
    /// Makes `yaml` the view file "v".
    void set_file(const std::string& yaml) {
        file = std::make_unique<uitest::Yaml_Root>(yaml);
        def.view_roots["v"] = file->root;
    }
    /// Loads `p` from each path of view file "v" in turn; false at the first failed load.
    template <class P>
    bool load(P& p, std::initializer_list<const char*> paths) {
        bool ok = true;
        for (const char* path : paths) ok = p.load(def, "v", path, owner, wnd) && ok;
        return ok;
    }
};

/// Runs `f` with standard output captured; returns the output.
template <class F>
std::string captured(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace rendertest
