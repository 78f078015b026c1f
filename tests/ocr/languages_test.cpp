/*
 * Tests for language names: a "+" list splits into plain names, and any malformed or unsafe text
 * yields no list at all; package names swap underscores for hyphens; the data check reports the
 * first language whose data file is unusable, with its package and path.
 */
#include "ocr/languages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "temp_dir.hpp"

namespace quorvane::ocr {
namespace {

using ::testing::HasSubstr;

TEST(OcrLanguages, ListsOfPlainNamesOnly) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(parse_languages("eng"), Names{"eng"});
    EXPECT_EQ(parse_languages("eng+deu+chi_sim"), (Names{"eng", "deu", "chi_sim"}));
    // Empty parts from a leading, trailing or doubled "+", path characters, spaces, "~", a newline
    // and non-ASCII bytes each reject the whole text.
    for (const char* text : {"", "+", "eng+", "+eng", "eng++deu", "../eng", "eng/deu", "eng deu",
                             "~eng", "script/Latin", "eng\n", "d\xc3\xa4n"}) {
        EXPECT_EQ(parse_languages(text), std::nullopt) << text;
    }
}

TEST(OcrLanguages, PackageNamesUseHyphens) {
    EXPECT_EQ(language_package("eng"), "tesseract-ocr-eng");
    EXPECT_EQ(language_package("chi_sim"), "tesseract-ocr-chi-sim");
    EXPECT_EQ(language_package("chi_tra_vert"), "tesseract-ocr-chi-tra-vert");
}

TEST(OcrLanguages, NamesTheFirstMissingLanguageAndItsPackage) {
    testing::TempDir data;
    testing::write_file(data.file("eng.traineddata"), "");
    // A folder with the data file's name must count as missing, so "deu" is reported before "fra"
    // is reached.
    std::filesystem::create_directory(data.file("deu.traineddata"));
    EXPECT_NO_THROW(require_language_data(data.path().string(), {"eng"}));
    try {
        require_language_data(data.path().string(), {"eng", "deu", "fra"});
        ADD_FAILURE() << "a folder in place of the data was accepted";
    } catch (const OcrError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'deu'"));
        EXPECT_THAT(error.what(), HasSubstr("tesseract-ocr-deu"));
        EXPECT_THAT(error.what(), HasSubstr(data.file("deu.traineddata")));
    }
}

}  // namespace
}  // namespace quorvane::ocr
