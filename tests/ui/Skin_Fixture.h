#pragma once
// Small skins written into a temporary folder, and the capture of the log
// lines the UI definition writes under its tags.

#include "support/Temp_Dir.h"
#include "ui/UI_Def.h"

#include <gtest/gtest.h>

#include <string>

namespace uitest {

/// Parses a YAML text into a document the test keeps, and hands its root out.
struct Yaml_Root {
    YAML_Document doc;
    QEV::UI::Skin_Node root;
    explicit Yaml_Root(const std::string& text) {
        parse_yaml_text(doc, text);
        doc.path = "fixture.yaml";
        root = QEV::UI::Skin_Node::root_of(doc);
    }
};

/// A view body's render list with one shape drawn while the view is
/// enabled: appended to view fixtures that need something to draw.
inline constexpr const char* k_render = R"Y(
  render:
    bg:
      type: shape
      prop:
        p0:
          pattern: "view(enabled=1)"
)Y";

/// Writes a small complete skin into the folder: ui.yaml, a viewset file, an
/// event file, two languages (de, en), two themes (dark, light), a variable
/// file, templates, two view files and the font files of the font sets.
void write_base_skin(const testsupport::Temp_Dir& dir);

/// Captures standard output (where the "skin", "var" and "ui" tags echo)
/// between construction and `text()`.
class Log_Capture {
public:
    Log_Capture();
    ~Log_Capture();
    const std::string& text();

private:
    bool open_ = true;
    std::string text_;
};

} // namespace uitest
