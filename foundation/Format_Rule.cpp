/*
 * Parses one line of display rules into a list and prints numbers by it. parse splits the text at
 * semicolons and parse_item fills one rule per item; an item it refuses is logged and left out
 * while the others go on. format_to walks the rules in list order, takes the first that matches,
 * applies its transform and prints through format_number_to. That printing relies on
 * is_float_format having accepted the format at parse time, so rules put into the list another way
 * need the same check.
 */
#include "foundation/Format_Rule.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Number_Text.h"
#include "foundation/Text.h"

#include <cmath>

namespace {

constexpr const char* k_log_tag = "param";

void skip_item(std::string_view item, const char* why) {
    dlog().print_tag(k_log_tag, 0, "warning: display rule [%.*s] skipped: %s", static_cast<int>(item.size()),
                     item.data(), why);
}

std::unique_ptr<Expr_Object<float>> make_x_expr(std::string_view text) {
    auto e = std::make_unique<Expr_Object<float>>();
    e->set_text(text);
    e->set_vars({"x"});
    // A failed compile prints its own lines; the rule then skips the
    // expression (a transform is not applied, a condition never matches).
    (void)e->compile();
    return e;
}

// Fills the rule from one item; false (with the reason) when the item is
// malformed and must be skipped.
bool parse_item(Format_Rule& r, std::string_view item, const char*& why) {
    std::string_view value_side = item;
    // The last "=" is the separator, so comparisons in the condition stay whole: "(x>=1,x<=5)=OK"
    // splits right before "OK".
    std::size_t eq = item.rfind('=');
    if (eq != std::string_view::npos) {
        std::string_view cond = item.substr(0, eq);
        value_side = item.substr(eq + 1);
        if (cond.empty()) {
            why = "empty condition side";
            return false;
        }
        std::string_view inner = cond.size() >= 3 ? cond.substr(1, cond.size() - 2) : std::string_view{};
        Str_List parts;
        split_trim(parts, inner, cs_comma, cs_whitespace);
        const char open = cond.front(), close = cond.back();
        // The comma test keeps "[10,]" an interval (10 and up) although it has a single part,
        // while "[10]" is an exact value.
        if (parts.size() == 1 && open == '[' && close == ']' && inner.find(',') == std::string_view::npos) {
            r.kind = Format_Rule::k_exact;
            if (!read_float_prefix(inner, r.lower)) {
                why = "exact value is not a number";
                return false;
            }
        } else if (cond.find('x') != std::string_view::npos && parts.size() >= 2) {
            // Every comma part must hold: "(x>1, x<5)" is 1 < x < 5.
            r.kind = Format_Rule::k_condition;
            // "(x>1,x<5)" becomes "(x>1)&&(x<5)"; the brackets keep an operator inside a part from
            // binding across the join.
            sz::string joined;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i) joined.append(")&&(");
                else joined.append("(");
                joined.append(as_view(parts[i]));
            }
            joined.append(")");
            r.condition = make_x_expr(as_view(joined));
        } else {
            r.kind = Format_Rule::k_interval;
            if (parts.size() > 2) {
                why = "more than two interval bounds";
                return false;
            }
            for (std::size_t i = 0; i < parts.size(); ++i) {
                std::string_view part = as_view(parts[i]);
                if (part.front() == '*') continue;
                float bound = 0.0f;
                if (!read_float_prefix(part, bound)) {
                    why = "interval bound is not a number";
                    return false;
                }
                // The first part is the lower bound even after a leading comma: "(,10)" has the
                // one part "10" and means above 10. An upper bound alone needs the star, as in
                // "(*,10)".
                if (i == 0) {
                    r.lower = bound;
                    r.lower_type = open == '[' ? Format_Rule::k_closed : Format_Rule::k_open;
                } else {
                    r.upper = bound;
                    r.upper_type = close == ']' ? Format_Rule::k_closed : Format_Rule::k_open;
                }
            }
        }
        if (value_side.empty()) value_side = cond;
    }
    // "<x*100>%2.1f" gives the transform "x*100" and the format "%2.1f". The first ">" ends the
    // expression, so the expression itself cannot contain one.
    std::size_t lt = value_side.find('<');
    std::size_t gt = value_side.find('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos) {
        r.transform_text = sz::string(gt > lt ? value_side.substr(lt + 1, gt - lt - 1) : value_side.substr(lt + 1));
        r.format = sz::string(value_side.substr(gt + 1));
        r.transform = make_x_expr(as_view(r.transform_text));
    } else {
        r.format = sz::string(value_side);
    }
    // Tested last, once the transform is cut off, because format_to hands this text to a formatter
    // together with one double.
    if (!is_float_format(as_view(r.format))) {
        why = "format needs at most one floating-point conversion, width and precision up to 64";
        return false;
    }
    return true;
}

bool is_conversion_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Reads the digits at f[i] as a field width or precision; false when they
/// name more than k_max_format_field (a long digit run would overflow the
/// formatter's int or pad without end).
bool read_field(std::string_view f, std::size_t& i) noexcept {
    int32_t value = 0;
    for (; i < f.size() && is_digit(f[i]); ++i) {
        value = value * 10 + (f[i] - '0');
        // Stopping here keeps value at 64 or less before the next digit, so value * 10 cannot
        // overflow however long the digit run is.
        if (value > k_max_format_field) return false;
    }
    return true;
}

} // namespace

// "%5.1f dB" passes; "%d" and "%s" fail because they would read the double as another type, and
// "%5" fails because it ends before its letter. Missing digits count as no width or precision.
bool is_float_format(std::string_view f) noexcept {
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        ++i;
        if (i < f.size() && f[i] == '%') continue;
        while (i < f.size() && is_conversion_flag(f[i])) ++i;
        if (!read_field(f, i)) return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!read_field(f, i)) return false;
        }
        if (i < f.size() && f[i] == 'l') ++i;
        if (i >= f.size()) return false;
        switch (f[i]) {
        case 'f': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (++conversions > 1) return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

bool Format_Rule::matches(float x) const {
    switch (kind) {
    case k_default:
        return true;
    case k_interval: {
        // The sign is dropped, so -5 falls in (0,10). NaN fails each comparison, so only an
        // interval without bounds takes it.
        const float a = std::fabs(x);
        bool lo = lower_type == k_unbounded || (lower_type == k_closed && a >= lower) ||
                  (lower_type == k_open && a > lower);
        bool hi = upper_type == k_unbounded || (upper_type == k_closed && a <= upper) ||
                  (upper_type == k_open && a < upper);
        return lo && hi;
    }
    case k_condition: {
        if (!condition) return false;
        float r = condition->evaluate({{"x", std::fabs(x)}});
        // NaN differs from 0 and would count as true without the second test.
        return r != 0.0f && !std::isnan(r);
    }
    case k_exact:
        return std::fabs(x - lower) < 1e-6;
    default:
        return false;
    }
}

bool Format_Rule_List::parse(std::string_view text) {
    Str_List items;
    split_trim(items, text, cs_semicolon, cs_whitespace);
    bool all = true;
    for (const auto& item_text : items) {
        std::string_view item = as_view(item_text);
        Format_Rule r;
        const char* why = "";
        if (parse_item(r, item, why)) {
            rules.push_back(std::move(r));
        } else {
            skip_item(item, why);
            all = false;
        }
    }
    return all;
}

void Format_Rule_List::format_to(sz::string& out, float x) const {
    for (const Format_Rule& r : rules) {
        // Order decides: a default rule placed first hides the rules after it.
        if (!r.matches(x)) continue;
        // A transform that did not compile is passed over and x prints as it is. The match above
        // has already used the original x.
        if (!r.transform_text.empty() && r.transform && r.transform->get_status() == Expr_Object<float>::k_compiled)
            x = r.transform->evaluate({{"x", x}});
        // Formats were checked at parse time: at most one double conversion.
        format_number_to(out, r.format.c_str(), static_cast<double>(x));
        return;
    }
    out = "err";
}

sz::string Format_Rule_List::format(float x) const {
    sz::string out;
    format_to(out, x);
    return out;
}

// A null text counts as empty, and the rules already in the list stay.
bool set_format_rule_text(Format_Rule_List& list, const char* text) {
    return list.parse(text ? std::string_view(text) : std::string_view{});
}
