// The numbered names of the user's pictures: the first free number, a file created new and
// never through a link, so that nothing already in the folder is written over; and the end
// when every number is taken.
#include "pictures/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support.h"

namespace dravenok {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(NumberedFiles, TheFirstFreeNumberCreatedNewAndNoneWhenAllAreTaken) {
    const std::string dir = test::temp_dir();
    std::ofstream(dir + "/dravenok-0001.png") << "kept";
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/dravenok-0002.png").c_str()), 0);
    std::string path;
    Opened out = create_numbered(dir, "png", path);
    ASSERT_GE(out.fd, 0);
    close(out.fd);
    EXPECT_EQ(path, dir + "/dravenok-0003.png");
    EXPECT_EQ(test::read_file(dir + "/dravenok-0001.png"), "kept");
    EXPECT_FALSE(exists(dir + "/elsewhere")) << "written through the link";
    out = create_numbered(dir, "gif", path);  // each extension counts on its own
    ASSERT_GE(out.fd, 0);
    close(out.fd);
    EXPECT_EQ(path, dir + "/dravenok-0001.gif");

    for (int n = 4; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/dravenok-%04d.png", n);
        std::ofstream(dir + name).put('x');
    }
    out = create_numbered(dir, "png", path);
    EXPECT_EQ(out.fd, -1);
    EXPECT_EQ(out.error, EEXIST) << "all taken";

    out = create_numbered(dir + "/missing", "png", path);
    EXPECT_EQ(out.fd, -1);
    EXPECT_EQ(out.error, ENOENT);
    EXPECT_STREQ(out.reason, strerror(ENOENT));
    EXPECT_EQ(path, dir + "/missing/dravenok-0001.png") << "the name that failed, for the message";
}

}  // namespace
}  // namespace dravenok
