// orva-skin-check SKIN_FOLDER: loads a skin folder as the UI would, without
// a window or GL, prints every problem with its file and key path and exits
// with 1 when any is an error (2 on a usage error).

#include "ui/Skin_Check.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: orva-skin-check SKIN_FOLDER\n");
        return argc == 2 ? 0 : 2;
    }
    sz::string folder(argv[1]);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const QEV::UI::Skin_Check_Result r = QEV::UI::check_skin(folder);
    return r.errors > 0 ? 1 : 0;
}
