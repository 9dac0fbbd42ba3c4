#pragma once
// UI variables: named texts, numbers and expressions declared in the skin's
// variable files, evaluated once per load in five sweeps, and the conversion
// of skin values (a number, a variable name or an expression over variables)
// to floats. [main-thread]

#include "foundation/Str.h"
#include "ui/UI_Def.h"

#include <cstdint>
#include <string_view>

namespace QEV::UI {

struct UI_Var {
    enum Type : int32_t { k_text = 0, k_number = 1, k_computed = 2 };

    sz::string text;       ///< the value text as read
    float value = 0.0f;    ///< types 1 and 2
    sz::string value_text; ///< `value` as "%g" (types 1 and 2)
    int32_t type = k_text;
    bool evaluated = false;
};

class UI_Var_Set {
public:
    static constexpr int32_t k_sweeps = 5;

    float aspect = 1.0f;
    Str_Hash_Map<UI_Var> vars;
    Str_Hash_Map<float> expr_cache;
    /// Variable names in load order: the order every sweep walks them in, so
    /// a load settles the same variables on every machine.
    Str_List order;
    /// Expression texts that did not compile (their variables became texts).
    Str_List failed_exprs;

    /// The value text gives its float value and type 1; anything else goes
    /// through `eval_var_expr`.
    bool parse_value(std::string_view text, float& out, int32_t& type);
    /// Number of variables the last main pass left unevaluated.
    int32_t count_unevaluated() const;
    /// The variable's text, or "" when there is none.
    const sz::string& get_text(std::string_view name) const;

private:
    friend bool eval_var_sets(UI_Var_Set&, const UI_Def&, float);
    void put(std::string_view name, UI_Var var);
};

/// Reads every variable file of `def.var_path` (constant pass) and evaluates
/// the expressions (five sweeps). False when a file could not be read (the
/// sweeps then do not run). An empty `var` entry names no folder: no
/// variables, true.
bool eval_var_sets(UI_Var_Set& set, const UI_Def& def, float aspect);
/// True when the text is settled: a cached expression, a settled variable's
/// name, a compiled expression over settled variables (type 2), or one that
/// does not compile (true with the type left as it was: a text).
bool eval_var_expr(UI_Var_Set& set, std::string_view text, float& out, int32_t& type);
/// A skin value as a float: a number text, a settled variable of type 1 or 2,
/// or an expression over settled variables; 0 with console lines otherwise.
float parse_var_float(UI_Var_Set& set, std::string_view text);

} // namespace QEV::UI
