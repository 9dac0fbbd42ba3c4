// orva-skin-check [--strict] [--no-product] [--list-params] SKIN_FOLDER:
// loads a skin folder as the UI would, without a window or GL, prints every
// problem with its file and key path, then builds the skin on a started
// product core (throw-away data folders) and compares it with the names the
// product looks up and the parameters a user sets. Exits with 1 when any
// problem is an error, 2 on a usage error.
//   --strict       missing product names and unbound user parameters are
//                  errors (warnings otherwise)
//   --no-product   the file checks only
//   --list-params  prints the product's parameter table

#include "foundation/Format.h"
#include "ui/Skin_Check.h"
#include "render/tools/Skin_Check_Product.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QEV::UI::Product_Check_Options options;
    bool product = true;
    const char* folder_arg = nullptr;
    bool usage = false, help = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--strict") == 0) options.strict = true;
        else if (std::strcmp(argv[i], "--no-product") == 0) product = false;
        else if (std::strcmp(argv[i], "--list-params") == 0) options.list_params = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help = true;
        else if (argv[i][0] == '-' || folder_arg) usage = true;
        else folder_arg = argv[i];
    }
    if (help || usage || !folder_arg) {
        std::fprintf(help ? stdout : stderr,
                     "usage: orva-skin-check [--strict] [--no-product] [--list-params] SKIN_FOLDER\n");
        return help ? 0 : 2;
    }
    sz::string folder(folder_arg);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    QEV::UI::Skin_Check_Result r = QEV::UI::check_skin(folder);
    if (product && r.loaded) {
        QEV::UI::check_skin_with_product(folder, options, r);
        print_line(0, "skin check with the product: %d errors, %d warnings", r.errors, r.warnings);
    }
    return r.errors > 0 ? 1 : 0;
}
