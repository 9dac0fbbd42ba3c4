#include "foundation/Expr_Object.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <muParser.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* k_name_chars = "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.";
constexpr const char* k_log_tag = "EXPR.COMPILE";

double fn_mod(double a, double b) { return std::fmod(a, b); }
double fn_not(double a) { return a == 0.0 ? 1.0 : 0.0; }
double fn_if(double c, double a, double b) { return c != 0.0 ? a : b; }
double fn_pow(double a, double b) { return std::pow(a, b); }
double fn_floor(double a) { return std::floor(a); }
double fn_ceil(double a) { return std::ceil(a); }
double fn_round(double a) { return std::round(a); }
double fn_trunc(double a) { return std::trunc(a); }
double fn_sgn(double a) { return a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0); }
double fn_clamp(double lo, double x, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9') || c == '.'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Rewrites the dialect into the engine's syntax: the words and/or/not become
// && || !, and a lone "=" (not part of == <= >= != :=) becomes "==". Numbers
// are copied whole so the "e" of an exponent is never read as a name.
std::string to_engine_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(text[i + 1]))) {
            std::size_t b = i;
            while (i < n && (is_digit(text[i]) || text[i] == '.')) ++i;
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
                if (k < n && is_digit(text[k])) {
                    i = k;
                    while (i < n && is_digit(text[i])) ++i;
                }
            }
            out.append(text.substr(b, i - b));
        } else if (is_ident_start(c)) {
            std::size_t b = i;
            while (i < n && is_ident_char(text[i])) ++i;
            std::string_view word = text.substr(b, i - b);
            if (word == "and") out.append("&&");
            else if (word == "or") out.append("||");
            else if (word == "not") out.append("!");
            else out.append(word);
        } else if (c == '=') {
            char prev = i > 0 ? text[i - 1] : 0;
            char next = i + 1 < n ? text[i + 1] : 0;
            bool lone = prev != '=' && prev != '<' && prev != '>' && prev != '!' && prev != ':' && next != '=';
            out.append(lone ? "==" : "=");
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace

/// The engine: a muParser parser, the variable storage it points into and
/// whether the current text parsed.
struct Expr_Engine {
    mu::Parser parser;
    std::vector<std::string> names;
    // Fixed storage for the variables; the parser keeps pointers into it, so
    // it is only replaced together with a full redefinition of the variables.
    std::unique_ptr<double[]> values;
    bool compiled = false;

    Expr_Engine() {
        parser.DefineNameChars(k_name_chars);
        parser.DefineOprt("%", fn_mod, mu::prMUL_DIV, mu::oaLEFT, true);
        parser.DefineInfixOprt("!", fn_not);
        parser.DefineFun("if", fn_if);
        parser.DefineFun("pow", fn_pow);
        parser.DefineFun("floor", fn_floor);
        parser.DefineFun("ceil", fn_ceil);
        parser.DefineFun("round", fn_round);
        parser.DefineFun("trunc", fn_trunc);
        parser.DefineFun("sgn", fn_sgn);
        parser.DefineFun("clamp", fn_clamp);
        parser.DefineConst("pi", 3.14159265358979323846);
    }

    double* find(std::string_view name) noexcept {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &values[i];
        return nullptr;
    }
};

// The engine (a parser with its operator and function tables, several KB) is
// made on the first set_vars or compile: most objects, such as the value
// warps of views that have none, are never given a text.
template <class T>
Expr_Object<T>::Expr_Object() = default;

template <class T>
Expr_Engine& Expr_Object<T>::engine_locked() {
    if (!engine_) engine_ = std::make_unique<Expr_Engine>();
    return *engine_;
}

template <class T>
Expr_Object<T>::~Expr_Object() = default;

template <class T>
void Expr_Object<T>::set_text(std::string_view text) {
    std::lock_guard guard(lock_);
    text_ = sz::string(text);
}

template <class T>
void Expr_Object<T>::set_vars(std::initializer_list<std::string_view> names) {
    std::lock_guard guard(lock_);
    set_vars_locked(std::span<const std::string_view>(names.begin(), names.size()));
}

template <class T>
void Expr_Object<T>::set_vars(const Str_List& names) {
    std::vector<std::string_view> views;
    views.reserve(names.size());
    for (const auto& n : names) views.push_back(as_view(n));
    std::lock_guard guard(lock_);
    set_vars_locked(views);
}

template <class T>
void Expr_Object<T>::set_vars_locked(std::span<const std::string_view> names) {
    Expr_Engine& e = engine_locked();
    e.parser.ClearVar();
    e.names.clear();
    e.values = std::make_unique<double[]>(names.size());
    for (std::string_view name : names) {
        double* slot = &e.values[e.names.size()];
        *slot = 0.0;
        try {
            e.parser.DefineVar(std::string(name), slot);
            e.names.emplace_back(name);
        } catch (const mu::Parser::exception_type& err) {
            dlog().print_tag("expr", 0, "warning: variable name [%.*s] not usable: %s", static_cast<int>(name.size()),
                             name.data(), err.GetMsg().c_str());
        }
    }
    // The engine dropped its parsed form with the old variables; a text that
    // was compiled is compiled again so it never points at them.
    if (e.compiled) compile_locked();
}

template <class T>
bool Expr_Object<T>::compile() {
    std::lock_guard guard(lock_);
    return compile_locked();
}

template <class T>
bool Expr_Object<T>::compile_locked() {
    Expr_Engine& e = engine_locked();
    e.compiled = false;
    std::string message;
    try {
        e.parser.SetExpr(to_engine_text(as_view(text_)));
        // The engine parses lazily; one evaluation here turns every syntax
        // error into a compile failure instead of a later evaluation error.
        int count = 0;
        e.parser.Eval(count);
        if (count == 1) e.compiled = true;
        else message = "more than one result";
    } catch (const mu::Parser::exception_type& err) {
        message = err.GetMsg();
    } catch (const std::exception& err) {
        message = err.what();
    }
    if (e.compiled) {
        status_.store(k_compiled, std::memory_order_release);
        return true;
    }
    print_line(0, "failed to compile exprtk");
    print_line(0, "%s", text_.c_str());
    if (dlog().is_enabled(k_log_tag, 1)) dlog().print(1, "%s", message.c_str());
    status_.store(k_compile_failed, std::memory_order_release);
    return false;
}

template <class T>
T Expr_Object<T>::evaluate_locked() {
    if (!engine_ || !engine_->compiled) {
        if (status_.load(std::memory_order_relaxed) == k_compile_failed)
            status_.store(k_eval_error, std::memory_order_release);
        return std::numeric_limits<T>::quiet_NaN();
    }
    try {
        return static_cast<T>(engine_->parser.Eval());
    } catch (...) {
        status_.store(k_eval_error, std::memory_order_release);
        return T(0);
    }
}

template <class T>
T Expr_Object<T>::evaluate(std::span<const Expr_Var<T>> vars) {
    std::lock_guard guard(lock_);
    for (const Expr_Var<T>& v : vars) {
        if (!v.name) continue;
        if (double* slot = engine_ ? engine_->find(v.name) : nullptr) *slot = static_cast<double>(v.value);
    }
    return evaluate_locked();
}

template <class T>
bool Expr_Object<T>::set_var(std::string_view name, T value) {
    std::lock_guard guard(lock_);
    double* slot = engine_ ? engine_->find(name) : nullptr;
    if (!slot) return false;
    *slot = static_cast<double>(value);
    return true;
}

template <class T>
T Expr_Object<T>::get_value() {
    std::lock_guard guard(lock_);
    return evaluate_locked();
}

template <class T>
sz::string Expr_Object<T>::get_text() const {
    std::lock_guard guard(lock_);
    return text_;
}

template class Expr_Object<float>;
template class Expr_Object<double>;
