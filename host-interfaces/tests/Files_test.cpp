/*
 * Tests the file helpers with the host directory rooted at the fixture's home_ path: creating host
 * subdirectories, finding files by relative or absolute path, taking extensions, listing a
 * directory and deleting files and empty directories. Paths that would overflow FILE_PATH_MAX and
 * an empty host directory are checked to be refused.
 */
#include "host/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/HostTest.h"
#include "standin/StandinHost.h"

namespace {

using FilesTest = StandinHostTest;

TEST_F(FilesTest, HostDirectoriesAreRootedWhereTestsSay) {
    char path[FILE_PATH_MAX];
    // Creates Settings and returns the full path of the named file inside it, without creating the
    // file itself.
    ASSERT_TRUE(file_ensure_directory("Settings", "VantryFormats.cfg", path));
    EXPECT_EQ(std::string(path), home_.path() + "/Settings/VantryFormats.cfg");
    EXPECT_TRUE(file_is_directory((home_.path() + "/Settings").c_str()));
    EXPECT_FALSE(file_exists(path));

    char found[FILE_PATH_MAX];
    // file_find returns 0 until the file exists; a directory is not found even though it exists.
    EXPECT_EQ(file_find("Settings/VantryFormats.cfg", found), 0);
    std::ofstream(path) << "x";
    ASSERT_NE(file_find("Settings/VantryFormats.cfg", found), 0);
    EXPECT_STREQ(found, path);
    ASSERT_NE(file_find(path, found), 0);
    EXPECT_STREQ(found, path);
    EXPECT_EQ(file_find((home_.path() + "/Settings").c_str(), found), 0);

    // A path that does not fit is refused, never cut.
    EXPECT_FALSE(file_ensure_directory("Settings", std::string(FILE_PATH_MAX, 'n').c_str(), path));
    // With no host directory, a relative path can neither be built nor found.
    standin::set_host_directory("");
    EXPECT_FALSE(file_ensure_directory("Settings", "VantryFormats.cfg", path));
    EXPECT_EQ(file_find("Settings/VantryFormats.cfg", found), 0);
}

TEST_F(FilesTest, NamesListingsAndDeletion) {
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {{"clipV01.mxf", ".mxf"}, {"dir.d/clip", ""}, {"a/b.c.mxf", ".mxf"}, {"plain", ""}};
    // The extension runs from the last dot after the last slash, dot included, so "dir.d/clip" has
    // none.
    for (const Case& c : cases) {
        EXPECT_STREQ(file_extension(c.name), c.extension) << c.name;
    }

    const std::string directory = home_.path() + "/media";
    std::filesystem::create_directory(directory);
    for (const char* name : {"clipV01.mxf", ".hidden", "clipA01.mxf"}) {
        std::ofstream(directory + "/" + name) << "x";
    }
    // The listing includes dot files and comes back in name order; a missing directory gives null.
    flist* list = flist_new(directory.c_str(), 0);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < flist_count(list); ++i) {
        names.push_back(flist_name(list, i));
    }
    // Names are copied into strings before the list is freed, since they are read through the
    // list.
    flist_delete(list);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "clipA01.mxf", "clipV01.mxf"}));
    EXPECT_EQ(flist_new((home_.path() + "/none").c_str(), 0), nullptr);

    // Directories are deleted only when empty.
    EXPECT_FALSE(file_delete(directory.c_str()));
    for (const std::string& name : names) {
        EXPECT_TRUE(file_delete((directory + "/" + name).c_str()));
    }
    EXPECT_TRUE(file_delete(directory.c_str()));
    EXPECT_FALSE(file_is_directory(directory.c_str()));

    // The code directory comes back with a trailing slash added.
    standin::set_code_directory("/opt/host");
    EXPECT_STREQ(file_get_code(), "/opt/host/");
}

}  // namespace
