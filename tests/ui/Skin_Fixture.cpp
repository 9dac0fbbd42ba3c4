#include "ui/Skin_Fixture.h"

#include "foundation/Debug_Log.h"

namespace uitest {

Log_Capture::Log_Capture() {
    for (const char* tag : {"skin", "var", "ui"}) dlog().set_echo(tag, true);
    testing::internal::CaptureStdout();
}

Log_Capture::~Log_Capture() { (void)text(); }

const std::string& Log_Capture::text() {
    if (open_) {
        text_ = testing::internal::GetCapturedStdout();
        open_ = false;
    }
    return text_;
}

} // namespace uitest
