/*
 * Checks which paths count as lying inside a folder, judged by where they lead and not by how they
 * are spelled. Each row is tried with the folder written with and without a closing slash, and the
 * answer must be the same.
 */
#include "platform/core/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Folders, InsideMeansBelowOnceResolved) {
    Corvix::test::TempDir temp;
    const fs::path data = temp.Path() / "data";
    fs::create_directories(data / "a");
    temp.Write("elsewhere/secret.txt", "x");
    // The link itself sits in the data folder while its target does not, so a comparison of
    // unresolved paths would wrongly accept what lies behind it.
    fs::create_directory_symlink(temp.Path() / "elsewhere", data / "link");
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {data, true},
        {data / "a/b.txt", true},  // need not exist
        {data / "a/../a/b.txt", true},
        {data / "../elsewhere/secret.txt", false},
        {data / "link/secret.txt", false},  // a link out of the folder
        {temp.Path() / "data2/x", false},   // a sibling with the same prefix
        {temp.Path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(IsInsideFolder(c.path, data), c.inside);
        EXPECT_EQ(IsInsideFolder(c.path, data.string() + "/"), c.inside) << "a folder written with its slash";
    }
    // An empty folder path contains nothing.
    EXPECT_FALSE(IsInsideFolder(data / "a", fs::path()));
}

}  // namespace
}  // namespace platform
