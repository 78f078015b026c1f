/*
 * Checks the helpers that split a path's last component into name, stem, suffix and extension, and
 * also checks path_join and path_resolve. One parameterised suite runs every NameCase through all
 * four splitters, so each row fixes all four results for the same path.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

namespace quorvane {
namespace {

// One row of the table: the input path and its four expected parts. The extension is the suffix in
// lower case, as "report.final.PDF" shows with ".PDF" against ".pdf".
struct NameCase {
    const char* path;
    const char* name;
    const char* stem;
    const char* suffix;
    const char* extension;
};

// Readable test names: the case's path.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.path;
}

class PathParts : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathParts, SplitsTheFinalComponent) {
    const NameCase& c = GetParam();
    EXPECT_EQ(path_name(c.path), c.name);
    EXPECT_EQ(path_stem(c.path), c.stem);
    EXPECT_EQ(path_suffix(c.path), c.suffix);
    EXPECT_EQ(path_extension(c.path), c.extension);
}

// Rows worth noting: a name whose only dot leads has no suffix, "..double" splits after its first
// dot, a dot in a folder name is ignored, a trailing slash is dropped, and bytes beyond ASCII are
// kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Names, PathParts,
    ::testing::Values(NameCase{"/in/report.pdf", "report.pdf", "report", ".pdf", ".pdf"},
                      NameCase{"report.final.PDF", "report.final.PDF", "report.final", ".PDF",
                               ".pdf"},
                      NameCase{"archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz", ".gz"},
                      NameCase{".pdf", ".pdf", ".pdf", "", ""},
                      NameCase{"/in/.hidden", ".hidden", ".hidden", "", ""},
                      NameCase{"notes", "notes", "notes", "", ""},
                      NameCase{"/in/dir.d/notes", "notes", "notes", "", ""},
                      NameCase{"trailing.", "trailing.", "trailing", ".", "."},
                      NameCase{"..double", "..double", ".", ".double", ".double"},
                      NameCase{"SCAN.JPG", "SCAN.JPG", "SCAN", ".JPG", ".jpg"},
                      NameCase{"/in/rés umé.Docx", "rés umé.Docx", "rés umé", ".Docx", ".docx"},
                      NameCase{"/in/folder/", "folder", "folder", "", ""}));

// A slash is added only when the base doesn't already end in one, and an empty base yields the
// name alone.
TEST(PathJoin, AddsOneSeparator) {
    EXPECT_EQ(path_join("/out", "a.pdf"), "/out/a.pdf");
    EXPECT_EQ(path_join("/out/", "a.pdf"), "/out/a.pdf");
    EXPECT_EQ(path_join("", "a.pdf"), "a.pdf");
    EXPECT_EQ(path_join("/", "a.pdf"), "/a.pdf");
}

// Relative paths are resolved against the working directory and their "." and ".." segments are
// folded away, so "a/./b/../c.pdf" becomes cwd + "/a/c.pdf".
TEST(PathResolve, GivesAnAbsoluteNormalPath) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(path_resolve("a/./b/../c.pdf"), cwd + "/a/c.pdf");
    EXPECT_EQ(path_resolve("/x/y/../z"), "/x/z");
}

}  // namespace
}  // namespace quorvane
