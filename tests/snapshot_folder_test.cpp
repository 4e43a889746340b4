// The snapshot folder and its list, the built program run on the headless host: a folder that
// cannot be written ends the run with 5, a missing one is made; a second run removes only the
// snapshots on the list an earlier one left; a file named like a snapshot that no run wrote
// there is refused; on a full disk a failed snapshot is said once and leaves only whole files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "gif_movie.h"
#include "support.h"

namespace dravenok {
namespace {

using test::names_in;
using test::TinyDisk;

const std::string headless = "DRAVENOK_HOST=headless";

TEST(SnapshotFolder, UnwritableSnapshotsAreReportedOnceAndEndTheRunWith5) {
    const std::string file = test::temp_dir() + "/plain";
    std::ofstream(file) << "not a directory";
    for (const std::string& shots : {file + "/snapshots", file}) {
        const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\rzp\r\033");
        EXPECT_EQ(p.status, 5) << shots;
        EXPECT_EQ(p.out, "") << shots;
        EXPECT_EQ(p.err, "dravenok: cannot write snapshots to " + shots + ": " + strerror(ENOTDIR) + "\n");
    }
}

TEST(SnapshotFolder, AMissingSnapshotFolderIsMadeWithItsParents) {
    const std::string shots = test::temp_dir() + "/a/b/c";
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r\033");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(access((shots + "/0002.png").c_str(), F_OK), 0);
}

TEST(SnapshotFolder, ASecondRunIntoTheSameSnapshotsLeavesOnlyItsOwn) {
    const std::string dir = test::temp_dir() + "/shots";
    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\rzwp\033").status, 0);
    const std::vector<std::string> others = {"notes.txt", "0001.png.orig", "12.png",   "00001.png",
                                             "0000.png",  "0001.jpg",      "a0002.png"};
    for (const std::string& name : others) std::ofstream(dir + "/" + name) << "the user's";

    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\033").status, 0);
    std::vector<std::string> expected = others;
    for (const char* name : {"0001.png", "0001.txt", ".dravenok-snapshots"}) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir), expected);
    for (const std::string& name : others) EXPECT_EQ(test::read_file(dir + "/" + name), "the user's") << name;
}

// A file named like a snapshot that no run wrote there (the user's own, one kept from before,
// a link, a directory) makes the run a usage error naming it; nothing in the folder changes.
TEST(SnapshotFolder, ASnapshotFolderHoldingTheUsersOwnSnapshotNamesIsRefused) {
    const std::string outside = test::temp_dir() + "/outside.png";
    std::ofstream(outside) << "not a snapshot";
    struct Foreign {
        const char* name;
        void (*make)(const std::string& path, const std::string& outside);
    } foreign[] = {
        {"0099.png", [](const std::string& p, const std::string&) { std::ofstream(p) << "the user's"; }},
        {"0050.txt", [](const std::string& p, const std::string&) { std::ofstream(p) << "the user's"; }},
        {"0006.png", [](const std::string& p, const std::string& o) { ASSERT_EQ(symlink(o.c_str(), p.c_str()), 0); }},
        {"0007.png", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700); }},
    };
    for (const Foreign& f : foreign) {
        const std::string dir = test::temp_dir() + "/shots";
        ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\rzwp\033").status, 0);
        f.make(dir + "/" + f.name, outside);
        const std::vector<std::string> before = names_in(dir);
        const test::Process p = test::run_binary({headless}, "\033", "", {"--snapshots=" + dir});
        EXPECT_EQ(p.status, 2) << f.name;
        EXPECT_EQ(p.err, "dravenok: --snapshots=" + dir + " holds " + dir + "/" + f.name +
                             ", which is no snapshot this program wrote there; move it or choose another directory\n");
        EXPECT_EQ(names_in(dir), before) << f.name;
    }
    EXPECT_EQ(test::read_file(outside), "not a snapshot");
    const std::string dir = test::temp_dir();
    std::ofstream(dir + "/0099.png") << "the user's";
    EXPECT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\033").err,
              "dravenok: DRAVENOK_SNAPSHOTS=" + dir + " holds " + dir +
                  "/0099.png, which is no snapshot this program wrote there; move it or choose another directory\n");
    EXPECT_EQ(test::read_file(dir + "/0099.png"), "the user's");
}

TEST(SnapshotFolder, SnapshotsOnAFullDiskAreSaidOnceAndLeaveOnlyWholeFiles) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    const std::string shots = disk.dir() + "/shots";
    // The help screen twice, the picture between: text and picture snapshots both fail.
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots},
                                             "\r" + std::string(20, 'z') + "p" + std::string(30, 'p') + "\033");
    EXPECT_EQ(p.status, 5);
    const std::vector<std::string> lines = test::lines_starting(p.err, "");
    ASSERT_EQ(lines.size(), 1u) << p.err.substr(0, 2000);
    EXPECT_EQ(lines[0].rfind("dravenok: cannot write the snapshot " + shots + "/", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(std::string(": ") + strerror(ENOSPC))) << lines[0];
    size_t pictures = 0;
    for (const std::string& name : names_in(shots)) {
        const std::string path = shots + "/" + name;
        EXPECT_GT(std::filesystem::file_size(path), 0u) << name << " is empty";
        if (!name.ends_with(".png")) continue;
        int w = 0, h = 0;
        EXPECT_FALSE(test::read_png_rgb(path, w, h).empty()) << name << " is no whole PNG";
        ++pictures;
    }
    EXPECT_GT(pictures, 0u);
}

}  // namespace
}  // namespace dravenok
