/*
 * Turns one constant record into a live parameter: it finds the table entry for the site's group
 * and indices, writes the plain fields, names, choices and display, and then sets the start value,
 * converters and tags. The site is checked before the first write. A display rule that does not
 * parse is logged, and the declaration still counts as done.
 */
#include "params/Param_Decl.h"

#include "foundation/Debug_Log.h"
#include "foundation/Fx_Converters.h"

#include <cmath>

namespace QEV::PRM {

namespace {

constexpr const char* k_log_tag = "param";

// Cuts toward zero, so the no-selection index -1.0 stays -1.
int32_t as_index(float v) { return static_cast<int32_t>(std::trunc(v)); }

void set_initial(Param& p, const Param_Decl& d) {
    switch (d.init) {
    case Init::none: break;
    case Init::value: p.set_value(d.init_value); break;
    case Init::select: p.select_item(as_index(d.init_value)); break;
    case Init::set_index: p.set_index(as_index(d.init_value)); break;
    case Init::select_label: p.select_item_by_label(d.init_text, -1); break;
    case Init::raw_index: p.cur.list_index = as_index(d.init_value); break;
    case Init::reset: p.reset_to_default(); break;
    case Init::text: p.set_str_val(sz::string(d.init_text)); break;
    }
}

} // namespace

bool apply_decl(Param_Table& table, const Param_Decl& d, const Decl_Site& site) {
    const Param_Group* group = table.get_group(site.group);
    // A missing group gives -1 here, so the one test below refuses it together with indices that
    // calc_index rejects.
    const int32_t flat = group ? table.calc_index(2, site.group, site.idx[0], site.idx[1], site.idx[2]) : -1;
    if (flat < 0) {
        dlog().print_tag(k_log_tag, 0, "error: declaration of [%.*s] outside group %d", static_cast<int>(d.key.size()),
                         d.key.data(), site.group);
        return false;
    }
    Param& p = table.at(static_cast<uint32_t>(flat));

    p.update_mark = d.update_mark;
    p.type = d.type;
    if (d.ring > 0) p.set_ring_size(d.ring);
    p.min = d.min;
    p.max = d.max;
    p.def_val = d.def;
    if (!d.unit.empty()) p.unit = sz::string(d.unit);
    p.set_names(d.name, d.code, d.key, site.suffix, site.alias_suffix);
    for (const Item_Decl& item : d.items) p.add_item(item.value, item.label, item.text);

    // The site carries three indices, so a group with more dimensions would store the first three.
    const std::size_t dims = group->dim_count < 3 ? group->dim_count : 3;
    for (std::size_t n = 0; n < dims; ++n) p.group_indices[n] = site.idx[n];

    switch (d.disp) {
    case Disp::none: break;
    case Disp::percent: p.text_scale = Param::k_scale_percent; break;
    case Disp::db: p.text_scale = Param::k_scale_db; break;
    case Disp::rule:
        if (!p.rules[0].parse(d.rule))
            dlog().print_tag(k_log_tag, 0, "error: [%s] display rule [%.*s] did not parse whole", p.key.c_str(),
                             static_cast<int>(d.rule.size()), d.rule.data());
        break;
    }
    // A negative count keeps the decimals the parameter was built with.
    if (d.decimals >= 0) p.decimals = d.decimals;
    if (d.type == Param::k_string) p.def_text = sz::string(d.def_text);

    set_initial(p, d);
    // The result is not checked: a type and index without a pair leave the parameter as it is, and
    // the declaration goes on.
    if (d.fx_type >= 0) set_transform_param_converters(p, d.fx_type, d.fx_index);
    for (const Tag_Decl& t : d.tags) p.add_tag(t.scope, t.category, t.groups);
    return true;
}

bool set_transform_param_converters(Param& param, int32_t t, int32_t j) {
    return setup_fx_param_text(param, t, j);
}

} // namespace QEV::PRM
