#pragma once
// Piecewise display rules: a number becomes text by the first matching rule
// of a list written as one line, for example
//   "[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f"
// Items are separated by ";". Each item is "condition side=format" (split at
// its last "=") or a lone format (a default rule, always matching):
//   [v]          exact value: |x - v| < 1e-6 (signed x)
//   (a,b] [a,b)  interval on |x|; "[" / "]" close an end, any other bracket
//                opens it; "*" leaves an end unbounded; (,10) is "> 10"
//   (x>1,x<5)    condition over x = |x|: a side with the letter x and two or
//                more comma parts; every part must hold
// A format prints the value with at most one floating-point conversion
// (%f %e %E %g %G %a %A; "%%" prints "%"), or is plain
// text such as "OFF". A format "<expr>%2.1f" first replaces the value by the
// expression over x (signed x). An empty format side shows the condition
// side itself.
//
// Ownership: a list owns its rules, a rule owns its expression objects. A
// list is filled by one thread at a time; formatting may run on any thread
// (the expressions carry their own locks).

#include "foundation/Expr_Object.h"
#include "foundation/Str.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct Format_Rule {
    enum : int32_t { k_default = -1, k_interval = 0, k_condition = 1, k_exact = 2 };
    enum : int32_t { k_unbounded = -1, k_closed = 0, k_open = 1 };

    std::unique_ptr<Expr_Object<float>> condition; ///< kind 1 only
    std::unique_ptr<Expr_Object<float>> transform; ///< replaces the value before printing
    int32_t kind = k_default;
    int32_t lower_type = k_unbounded;
    int32_t upper_type = k_unbounded;
    float lower = 0.0f; ///< interval start; the value of an exact rule
    float upper = 0.0f;
    sz::string format;
    sz::string transform_text;

    /// True when the rule takes x (see the list's header comment).
    bool matches(float x) const;
};

class Format_Rule_List {
public:
    std::vector<Format_Rule> rules;

    /// Appends one rule per item of the text; earlier rules stay first. An
    /// item with a bound that is not a number, more than two interval parts,
    /// an empty condition side or an unsafe format (a conversion other than
    /// one floating-point one) is skipped with a log line. True when every
    /// item gave a rule. [main-thread]
    bool parse(std::string_view text);
    static bool parse(Format_Rule_List& list, std::string_view text) { return list.parse(text); }

    /// The text of x by the first matching rule; "err" when none matches.
    /// Writes nothing but the output. [any-thread]
    sz::string format(float x) const;
    void format_to(sz::string& out, float x) const;

    bool empty() const noexcept { return rules.empty(); }
    void clear() noexcept { rules.clear(); }
};

/// Parses a terminated rule text into the list (see Format_Rule_List::parse).
bool set_format_rule_text(Format_Rule_List& list, const char* text);

/// Largest field width and precision a display format may ask for.
inline constexpr int32_t k_max_format_field = 64;

/// True when `format` is safe to print with one double: plain text, "%%", and
/// at most one conversion among f e E g G a A (flags, width and precision up
/// to k_max_format_field each, and an "l" allowed; no "*").
bool is_float_format(std::string_view format) noexcept;
