#pragma once
// The shipped UI started for a GoogleTest case, its start-up lines kept off
// the test output (`Shipped_UI` itself holds no test framework).

#include "ui/Shipped_UI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace uitest {

/// Builds the shipped UI (`width` as `Shipped_UI` takes it) with its
/// start-up lines kept off the test output; a failure shows them.
inline testing::AssertionResult start_quietly(std::unique_ptr<Shipped_UI>& ui, int32_t width = 0) {
    testing::internal::CaptureStdout();
    ui = std::make_unique<Shipped_UI>(width);
    const std::string log = testing::internal::GetCapturedStdout();
    if (ui->error().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << ui->error() << "\n" << log;
}

} // namespace uitest
