#include "platform/Save_Dialog.h"

#include "support/File_Size_Limit.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Without zenity on the search path the dialog cannot open and says so on
// standard error; where standard error is a file at the file-size limit the
// line is lost and the process goes on (SIGXFSZ keeps its default, as in a
// host that loads a plug-in).
TEST(Save_Dialog, NotAvailableIsSaidOnStandardErrorEvenPastTheFileSizeLimit) {
    testsupport::Temp_Dir dir;
    dir.mkdir("no-programs");
    const std::string no_programs = dir / "no-programs";
    const auto open_without_zenity = [&no_programs] {
        ::setenv("PATH", no_programs.c_str(), 1);
        auto dialog = platform::make_zenity_save_dialog();
        if (dialog->open("Save", "/tmp/a.yaml", "Presets", "*.yaml", true)) ::_exit(3);
    };
    using File = testsupport::Standard_Error_File;
    struct Case {
        const char* name;
        File file;
    };
    for (const Case c : {Case{"below the limit", File::empty}, Case{"at the limit", File::at_limit}}) {
        const std::string err = dir / (std::string(c.name) + ".txt");
        const int status = testsupport::status_writing_under_size_limit(err, c.file, open_without_zenity);
        EXPECT_FALSE(WIFSIGNALED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
        const std::string text = testsupport::read_all(err);
        if (c.file == File::at_limit) EXPECT_EQ(text.size(), testsupport::k_child_file_size_limit) << c.name;
        else EXPECT_EQ(text, "file dialog: not available (zenity is not installed)\n") << c.name;
    }
}

} // namespace
