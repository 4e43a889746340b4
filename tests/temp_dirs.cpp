// The test programs' temporary directories: each test's are removed when it has passed, and
// kept and named on standard error when it has failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace dravenok::test {
namespace {

class TempDirsOfEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        for (const std::string& dir : take_temp_dirs()) {
            if (info.result()->Failed())
                std::fprintf(stderr, "kept %s\n", dir.c_str());
            else
                remove_tree(dir);
        }
    }
};

// Before main: gtest_main's RUN_ALL_TESTS sees the listener.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TempDirsOfEachTest);
    return true;
}();

}  // namespace
}  // namespace dravenok::test
