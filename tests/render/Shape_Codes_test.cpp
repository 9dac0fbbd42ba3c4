// The shape codes as the shape program reads them: every code the box
// render view writes into the uniforms has its use in "shape.frag" under
// the name the shader library defines, and the shader names no code that
// is not defined.

#include "render/Shape_Codes.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace QEV::UI;

// The program text without its comments.
std::string shader_code() {
    const std::string text = testsupport::read_all(std::string(ORVA_TEST_SHADER_DIR) + "/shape.frag");
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i);
            if (i == std::string::npos) break;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::set<std::string> identifiers(const std::string& code) {
    std::set<std::string> out;
    std::string word;
    for (char ch : code + ' ') {
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
        } else if (!word.empty()) {
            out.insert(word);
            word.clear();
        }
    }
    return out;
}

bool is_code_name(const std::string& word) {
    for (const char* prefix : {"Q_", "ARG_", "FN_", "OP_", "SHAPE_", "BLEND_", "RANGE_"})
        if (word.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(Shape_Codes, EveryCodeHasItsUseInTheShapeProgram) {
    const std::string code = shader_code();
    ASSERT_FALSE(code.empty());
    const std::set<std::string> words = identifiers(code);

    for (const Paint_Fn_Name& f : paint_fn_names()) {
        std::string upper = "FN_";
        for (char ch : f.word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(f.glsl, upper) << "the shader's name of " << f.word;
        EXPECT_NE(code.find("if (id == " + std::string(f.glsl) + ")"), std::string::npos)
            << "no branch of paint function " << f.word;
    }

    // Read without their names: quantities by their group's first code plus
    // an index, the shape, blend mode and value range that are the default
    // of their branches, and the gradient short paths between OP_GRADIENT_X
    // and OP_GRADIENT_Y_E by the table of the next test.
    const std::set<std::string> unnamed = {"Q_F1",       "Q_F2",       "Q_V1",          "Q_V2",
                                           "Q_V3",       "SHAPE_NONE", "BLEND_OVER", "RANGE_UNIPOLAR"};
    for (const Shape_Code& c : shape_codes()) {
        const std::string name(c.glsl);
        const bool gradient = c.value > k_op_gradient_x && c.value < k_op_gradient_y_e && name.rfind("OP_", 0) == 0;
        if (unnamed.count(name) != 0 || gradient) continue;
        EXPECT_TRUE(words.count(name) != 0) << name << " is not used by shape.frag";
    }

    std::set<std::string> defined;
    for (const Shape_Code& c : shape_codes()) defined.insert(std::string(c.glsl));
    for (const Paint_Fn_Name& f : paint_fn_names()) defined.insert(std::string(f.glsl));
    for (const std::string& w : words) {
        if (is_code_name(w)) {
            EXPECT_TRUE(defined.count(w) != 0) << "shape.frag reads " << w << ", which is not defined";
        }
    }
}

TEST(Shape_Codes, BlendModesAndValueRangesAreReadByName) {
    // The element blend (blend_into) and the knob and dual-rectangle value
    // ranges compare with the names, never with bare numbers.
    const std::string code = shader_code();
    const std::size_t blend = code.find("vec4 blend_into(");
    ASSERT_NE(blend, std::string::npos);
    const std::string body = code.substr(blend, code.find("\n}\n", blend) - blend);
    for (const char* name : {"BLEND_ADD", "BLEND_MULTIPLY", "BLEND_ERASE"})
        EXPECT_NE(body.find(std::string("mode == ") + name), std::string::npos) << name;
    EXPECT_EQ(body.find("mode == 0"), std::string::npos);
    EXPECT_EQ(code.find("value_range_mode == 1"), std::string::npos);
    EXPECT_NE(code.find("value_range_mode == RANGE_BIPOLAR"), std::string::npos);
    // The numbers a skin writes as a render property's "/blend".
    EXPECT_EQ((std::vector<int32_t>{k_blend_over, k_blend_add, k_blend_multiply, k_blend_erase}),
              (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(Shape_Codes, TheGradientShortPathsMixByTheQuantitiesTheBoxViewChoseThemBy) {
    // The general program's table of the quantity of each gradient short
    // path, from OP_GRADIENT_X on, is k_gradient_by.
    const std::string code = shader_code();
    EXPECT_NE(code.find("first >= OP_GRADIENT_X && first <= OP_GRADIENT_Y_E"), std::string::npos);
    const std::string table = "int[" + std::to_string(k_gradient_by.size()) + "](";
    const std::size_t open = code.find(table);
    ASSERT_NE(open, std::string::npos) << table;
    const std::size_t from = open + table.size();
    const std::string list = code.substr(from, code.find(')', from) - from);
    std::vector<int32_t> read;
    std::string word;
    for (char ch : list + ',') {
        if (ch == ',') {
            int32_t value = -1;
            for (const Shape_Code& c : shape_codes())
                if (c.glsl == word) value = c.value;
            EXPECT_NE(value, -1) << "not a quantity: " << word;
            read.push_back(value);
            word.clear();
        } else if (ch != ' ') {
            word += ch;
        }
    }
    EXPECT_EQ(read, std::vector<int32_t>(k_gradient_by.begin(), k_gradient_by.end()));
}

TEST(Shape_Codes, EveryShortPathIsDrawnByThePlainProgram) {
    // The short paths the box render view sends to the plain program
    // (RV_Box::plain_element); the gradient by y.e is its default.
    const std::string code = shader_code();
    const std::size_t plain = code.find("vec4 shade_plain()");
    ASSERT_NE(plain, std::string::npos);
    const std::string body = code.substr(plain, code.find("\n}\n", plain) - plain);
    for (const char* name : {"OP_PLAIN_COLOR", "OP_GRADIENT_X", "OP_GRADIENT_Y", "OP_GRADIENT_S", "OP_GRADIENT_V0",
                             "OP_GRADIENT_T"})
        EXPECT_TRUE(identifiers(body).count(name) != 0) << name;
}

} // namespace
