// The numbered names of the user's pictures: the first free number, a file created new and
// never through a link, so that nothing already in the folder is written over; and the end
// when every number is taken. The pictures folder as user-dirs.dirs names it.
#include "pictures/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// The environment variable `name` set to `value` (null: unset) until the end of the scope.
class Env {
  public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Env() { had_ ? setenv(name_.c_str(), old_.c_str(), 1) : unsetenv(name_.c_str()); }

  private:
    std::string name_, old_;
    bool had_ = false;
};

std::string real(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

TEST(PicturesFolder, TheFirstAbsoluteFolderOfUserDirsElsePictures) {
    const std::string home = test::temp_dir();
    for (const char* dir : {"/Pictures", "/Shots", "/.config"}) ASSERT_EQ(mkdir((home + dir).c_str(), 0777), 0);
    const Env h("HOME", home.c_str()), config("XDG_CONFIG_HOME", nullptr), xdg("XDG_PICTURES_DIR", nullptr);
    const std::string shots = real(home + "/Shots"), pictures = real(home + "/Pictures");
    const struct {
        std::string file, folder;
    } cases[] = {
        {"# user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n\nXDG_PICTURES_DIR=\"$HOME/Shots\"\n", shots},
        {"XDG_PICTURES_DIR=\"" + home + "/Shots\"", shots},                         // the last line without its newline
        {"XDG_PICTURES_DIR=\"Shots\"\nXDG_PICTURES_DIR=\"$HOME/Shots\"\n", shots},  // a relative one passed over
        {"XDG_PICTURES_DIR=\"$HOME/Shots\n", pictures},                             // no closing quote
        {"XDG_PICTURES_DIR=\"$HOME/Missing\"\n", pictures},
        {"", pictures},
    };
    for (const auto& c : cases) {
        std::ofstream(home + "/.config/user-dirs.dirs", std::ios::trunc) << c.file;
        EXPECT_EQ(pictures_dir(""), c.folder) << c.file;
    }
}

}  // namespace
}  // namespace dravenok
