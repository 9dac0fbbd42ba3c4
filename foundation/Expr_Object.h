#pragma once
// A user-written arithmetic expression with its own named variables, used by
// display rules, view value warps, UI variable sets (float form) and
// data-display axis warps (double form).
//
// Expression dialect (the texts of skins, rule lists and variable sets):
//   numbers 1, 2.5, 1e-3; variables declared by set_vars (names may hold
//   dots: "knob.size"); + - * / ^ (right-associative, -2^2 = -4) and % (fmod);
//   comparisons == != < > <= >= and a lone "=" which compares, never assigns;
//   logic && || ! and the words and, or, not; c ? a : b and if(c, a, b);
//   functions min max abs sqrt exp log (natural) log10 log2 pow floor ceil
//   round (halves away from zero) clamp(lo, x, hi) sgn, plus the usual
//   trigonometry; the constant pi. A text that yields more than one value
//   at its top level ("a, b") does not compile.
//
// Lifecycle: set_text, set_vars, compile once (again after a new text), then
// evaluate any number of times. Every operation holds the object's own
// mutex, so one object may be shared between threads; objects never lock one
// another. Syntax errors show at compile, never at the first evaluation.
//
// Status: 0 never compiled, 1 compiled, -1 the last compile failed, -2 an
// evaluation error (evaluating after a failed compile, or an exception while
// evaluating). Evaluation never brings -2 back to 1; only compile does. The
// status is an atomic, so callers may read it without the lock.

#include "foundation/Str.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

/// One variable assignment handed to `Expr_Object::evaluate`; a null name is
/// skipped. Callers build short lists of these on the stack.
template <class T>
struct Expr_Var {
    const char* name;
    T value;
};

/// The parsing engine behind an expression; defined in Expr_Object.cpp.
struct Expr_Engine;

template <class T>
class Expr_Object {
public:
    enum : int32_t { k_unset = 0, k_compiled = 1, k_compile_failed = -1, k_eval_error = -2 };

    Expr_Object();
    ~Expr_Object();
    Expr_Object(const Expr_Object&) = delete;
    Expr_Object& operator=(const Expr_Object&) = delete;

    /// Stores the text; compiles nothing and leaves the status as it is.
    /// [any-thread]
    void set_text(std::string_view text);

    /// Replaces the variables by one per name, each 0, in list order. A
    /// compiled expression is compiled again against the new variables (so it
    /// never refers to the old ones); a text naming a variable that is gone
    /// then fails to compile. Names the engine cannot take are skipped with a
    /// log line. [any-thread]
    void set_vars(std::initializer_list<std::string_view> names);
    void set_vars(const Str_List& names);

    /// Compiles the stored text; true and status 1 on success. On failure
    /// prints "failed to compile exprtk" and the text on the console and sets
    /// status -1. [any-thread]
    [[nodiscard]] bool compile();

    /// Assigns the named variables in list order (names the object does not
    /// have are skipped silently) and evaluates. Not compiled: a quiet NaN,
    /// and status -2 when the last compile failed. An exception while
    /// evaluating: status -2 and 0. Allocates nothing. [any-thread]
    T evaluate(std::span<const Expr_Var<T>> vars);
    T evaluate(std::initializer_list<Expr_Var<T>> vars) {
        return evaluate(std::span<const Expr_Var<T>>(vars.begin(), vars.size()));
    }

    /// Writes one variable; false when the object has no variable of that
    /// name. [any-thread]
    [[nodiscard]] bool set_var(std::string_view name, T value);

    /// Evaluates with the variables as they are (see `evaluate`). [any-thread]
    T get_value();

    int32_t get_status() const noexcept { return status_.load(std::memory_order_acquire); }
    /// A copy of the stored text. [any-thread]
    sz::string get_text() const;

private:
    Expr_Engine& engine_locked();
    void set_vars_locked(std::span<const std::string_view> names);
    bool compile_locked();
    T evaluate_locked();

    mutable std::mutex lock_;
    std::unique_ptr<Expr_Engine> engine_; // null until first needed
    sz::string text_;
    std::atomic<int32_t> status_{k_unset};
};

extern template class Expr_Object<float>;
extern template class Expr_Object<double>;
