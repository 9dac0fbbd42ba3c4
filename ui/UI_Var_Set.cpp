/*
 * Turns the texts of the skin's variable files into values in two stages, then answers float
 * lookups from the result. `eval_var_sets` stores the keys through `put`, settling plain numbers
 * at once, then sweeps over `order` and hands what is left to `parse_value`, which falls through
 * to `eval_var_expr`. These steps share the set's `vars`, `order` and `expr_cache`, so
 * `parse_var_float` can resolve variable names only after a load. A variable that stays unresolved
 * is logged but does not fail the load.
 */
#include "ui/UI_Var_Set.h"

#include "foundation/Debug_Log.h"
#include "foundation/Expr_Object.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Text.h"

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "var";
constexpr const char* k_tag_const = "UI.VIEW.VARSET.EVAL.PASS.CONST";
constexpr const char* k_tag_main = "UI.VIEW.VARSET.EVAL.PASS.MAIN";
constexpr const char* k_tag_left = "UI.VIEW.VARSET.EVAL.PASS.MAIN.LEFTOVER";
constexpr const char* k_tag_result = "UI.VIEW.VARSET.EVAL.RESULT.LIST";
constexpr const char* k_tag_expr = "UI.VIEW.VARSET.EVAL.EXPR";

bool is_text_name(std::string_view name) { return name.size() > 3 && name.ends_with(".str"); }

// A number text that converts; "", "+", "1.2.3" and the like do not.
bool number_value(std::string_view text, float& out) {
    return is_number_text(text) && skin_text_to_float(text, out);
}

// Leaves `evaluated` to the caller. "%g" keeps six significant digits, so 1234567 gives the text
// "1.23457e+06" while `value` holds the float itself.
void settle(UI_Var& v, float value, int32_t type) {
    v.type = type;
    v.value = value;
    v.value_text = format_str("%g", static_cast<double>(value));
}

} // namespace

void UI_Var_Set::put(std::string_view name, UI_Var var) {
    auto [it, inserted] = vars.insert_or_assign(sz::string(name), std::move(var));
    (void)it;
    // A repeated name replaces the whole earlier variable but keeps its first place in `order`, so
    // `order` lists each key of `vars` once.
    if (inserted) order.emplace_back(name);
}

const sz::string& UI_Var_Set::get_text(std::string_view name) const {
    // Static, so the reference returned for a missing name outlives the call.
    static const sz::string empty;
    auto it = vars.find(name);
    return it == vars.end() ? empty : it->second.text;
}

int32_t UI_Var_Set::count_unevaluated() const {
    int32_t n = 0;
    for (const auto& [name, v] : vars) n += v.evaluated ? 0 : 1;
    return n;
}

bool UI_Var_Set::parse_value(std::string_view text, float& out, int32_t& type) {
    if (number_value(text, out)) {
        type = UI_Var::k_number;
        return true;
    }
    return eval_var_expr(*this, text, out, type);
}

bool eval_var_sets(UI_Var_Set& set, const UI_Def& def, float aspect) {
    set.aspect = aspect;
    if (def.var_folder.empty()) return true;
    Debug_Log& log = dlog();
    const bool t_const = log.is_enabled(k_tag_const, 1);
    Str_List rel, bare;
    (void)list_skin_yaml_files(k_tag, def.var_path, "var", rel, bare);
    for (const sz::string& name : rel) {
        sz::string path = def.var_path;
        path.append("/").append(as_view(name)).append(".yaml");
        if (!path_exists(path)) {
            log.print_tag(k_tag, 0, "error: failed to locate file");
            log.print_tag(k_tag, 1, "%s", path.c_str());
            // Variables of the files read before this one stay in the set, their expressions
            // unevaluated.
            return false;
        }
        YAML_Document doc(path);
        if (skin_doc_status(doc) != 0) {
            log.print_tag(k_tag, 0, "error: failed to var set");
            log.print_tag(k_tag, 1, "%s", path.c_str());
            return false;
        }
        const Skin_Node root = Skin_Node::root_of(doc);
        if (t_const) log.print(0, "PATH [%s]", name.c_str());
        const Str_List keys = get_sub_node_list(def, root, "", false);
        if (t_const)
            for (const sz::string& k : keys) log.print(1, "NODE [%s]", k.c_str());
        for (const sz::string& k : keys) {
            UI_Var v;
            v.text = read_val1<sz::string>(def, root, as_view(k));
            float num = 0.0f;
            // The name decides before the value does: "title.str" with the value "12" stays a text
            // of type 0 and is never parsed as a number.
            if (is_text_name(as_view(k))) {
                v.evaluated = true;
                if (t_const) log.print(1, "[STR] [%s] = [%s]", k.c_str(), v.text.c_str());
            } else if (number_value(as_view(v.text), num)) {
                settle(v, num, UI_Var::k_number);
                v.evaluated = true;
                if (t_const) log.print(1, "[NUM] [%s] = [%s] = [%g]", k.c_str(), v.text.c_str(), static_cast<double>(num));
            } else if (t_const) {
                log.print(1, "[EXP] [%s] = [%s]", k.c_str(), v.text.c_str());
            }
            set.put(as_view(k), std::move(v));
        }
    }

    const bool t_main = log.is_enabled(k_tag_main, 1);
    int32_t left = 0;
    // One sweep settles a chain whose variables come after what they use; a chain in reverse order
    // needs more. With a = "b+1", b = "c+1", c = 2 in that order, sweep 0 finds b open and skips
    // a, then sets b to 3; sweep 1 sets a to 4. `left` restarts in each sweep, so it ends as the
    // last sweep's count.
    for (int32_t sweep = 0; sweep < UI_Var_Set::k_sweeps; ++sweep) {
        left = 0;
        for (const sz::string& name : set.order) {
            UI_Var& v = set.vars[name];
            if (v.evaluated) continue;
            float value = 0.0f;
            int32_t type = 0;
            v.evaluated = set.parse_value(as_view(v.text), value, type);
            // Evaluated with type 0 means the expression did not compile: the variable is finished
            // but keeps its text, and no later sweep tries it again.
            if (v.evaluated && type != 0) settle(v, value, type);
            if (!v.evaluated) ++left;
            if (t_main) log.print(sweep, "[%s] [%s] = [%s]", v.evaluated ? "X" : " ", name.c_str(), v.text.c_str());
        }
    }
    if (left > 0 && log.is_enabled(k_tag_left, 1)) {
        log.print(0, "FAILED TO EVALUATE");
        for (const sz::string& name : set.order) {
            const UI_Var& v = set.vars[name];
            if (!v.evaluated) log.print(1, "[%s] = [%s]", name.c_str(), v.text.c_str());
        }
    }
    if (log.is_enabled(k_tag_result, 1)) {
        for (const sz::string& name : set.order) {
            const UI_Var& v = set.vars[name];
            log.print(0, "[%s] [%s] [%s] = [%s]", v.evaluated ? "X" : " ", name.c_str(), v.text.c_str(),
                      v.type != 0 ? v.value_text.c_str() : "STR");
        }
    }
    return true;
}

bool eval_var_expr(UI_Var_Set& set, std::string_view text, float& out, int32_t& type) {
    Debug_Log& log = dlog();
    // The key is the exact text, so "w*2" and "w * 2" are separate entries. Nothing here drops an
    // entry, so a cached result relies on its variables keeping their values.
    if (auto it = set.expr_cache.find(text); it != set.expr_cache.end()) {
        out = it->second;
        type = UI_Var::k_computed;
        return true;
    }
    const bool t1 = log.is_enabled(k_tag_expr, 1);
    const bool t2 = t1 && log.is_enabled(k_tag_expr, 2);
    Str_List refs;
    for (const sz::string& name : set.order) {
        const UI_Var& v = set.vars[name];
        // A text that is just a variable's name takes that value without compiling or caching, and
        // reports `k_computed` even when the variable is a plain number.
        if (as_view(name) == text) {
            if (v.evaluated) {
                out = v.value;
                type = UI_Var::k_computed;
                return true;
            }
            if (t2) log.print(0, "---> var[%s] not evaluated [assign]", name.c_str());
            return false;
        }
        // An empty name would be found in every text, hence the check. The search is by substring,
        // so a name inside a longer one is also listed and must be settled too.
        if (!name.empty() && text.find(as_view(name)) != std::string_view::npos) {
            if (!v.evaluated) {
                if (t2) log.print(0, "---> var[%s] not evaluated", name.c_str());
                return false;
            }
            refs.push_back(name);
        }
    }
    // Arithmetic without a variable, such as "2*3", ends here and stays unevaluated.
    if (refs.empty()) {
        if (t2) log.print(0, "---> expr[%s] var list is empty", sz::string(text).c_str());
        return false;
    }
    if (t1) {
        log.print(0, "expr[%s]", sz::string(text).c_str());
        for (const sz::string& r : refs) log.print(1, "var[%s]", r.c_str());
    }
    Expr_Object<float> expr;
    expr.set_text(text);
    expr.set_vars(refs);
    if (!expr.compile()) {
        if (t1) {
            log.print_error(0, "failed to evaluate expression");
            log.print_error(1, "[%s]", sz::string(text).c_str());
        }
        set.failed_exprs.emplace_back(text);
        out = 0.0f;
        // `type` is deliberately not written: callers pass it in as 0 and read an unchanged 0 as
        // "this is a text". The failure is not cached, so another call with the same text compiles
        // it again and adds another entry to `failed_exprs`.
        return true;
    }
    // The compile needed only the names; the values go in afterwards, before the result is read.
    // The names come from `order`, so `vars[r]` finds an existing entry and inserts nothing.
    for (const sz::string& r : refs) (void)expr.set_var(as_view(r), set.vars[r].value);
    const float result = expr.get_value();
    if (t1) {
        log.print(0, "[%s] = %g", sz::string(text).c_str(), static_cast<double>(result));
        for (const sz::string& r : refs) log.print(1, "%s = %g", r.c_str(), static_cast<double>(set.vars[r].value));
    }
    set.expr_cache.insert_or_assign(sz::string(text), result);
    out = result;
    type = UI_Var::k_computed;
    return true;
}

float parse_var_float(UI_Var_Set& set, std::string_view text) {
    float num = 0.0f;
    if (number_value(text, num)) return num;
    const sz::string t(text);
    // Looked up before parsing because `eval_var_expr` accepts an evaluated name without checking
    // its type; here a text variable gives 0 and its own message.
    if (auto it = set.vars.find(text); it != set.vars.end()) {
        const UI_Var& v = it->second;
        if (v.evaluated && v.type != UI_Var::k_text) return v.value;
        print_line(0, "error parsing var as float: %s", t.c_str());
        print_line(1, v.evaluated ? "[type = string]" : "[not evaluated yet]");
        return 0.0f;
    }
    // Must start at 0, since an expression that does not compile succeeds without setting it.
    int32_t type = 0;
    if (set.parse_value(text, num, type)) {
        if (type != 0) return num;
        print_line(0, "error parsing var as float: %s", t.c_str());
        print_line(1, "[parsing: type = string]");
        return 0.0f;
    }
    print_line(0, "error parsing var as float: %s", t.c_str());
    print_line(1, "[parsing: failed]");
    return 0.0f;
}

} // namespace QEV::UI
