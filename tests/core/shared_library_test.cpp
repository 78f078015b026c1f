/*
 * Tests SharedLibrary, which loads a library at run time and looks up its functions. Each failure
 * is raised as the exception type given as a template argument, and the message is worded around
 * the feature that needs the library.
 */
#include "core/shared_library.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/errors.hpp"

namespace quorvane {
namespace {

TEST(SharedLibrary, ALibraryThatCannotBeLoadedIsAnErrorOfTheGivenKind) {
    try {
        // The second argument names the feature and opens the message; the loader's own reason is
        // appended after it.
        SharedLibrary::open<OcrError>("libquorvane-not-installed.so.7", "Text recognition");
        FAIL() << "opened a library that does not exist";
    } catch (const OcrError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(
            message.starts_with("Text recognition needs the library "
                                "libquorvane-not-installed.so.7, which cannot be loaded: "))
            << message;
        // The loader's own reason follows.
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
}

TEST(SharedLibrary, FunctionsAreFoundByNameAndAMissingOneIsAnError) {
    const auto zlib = SharedLibrary::open<WriteError>("libz.so.1", "Compression");
    // Looks up a function by name as the given pointer type; calling it must give the same text as
    // the zlib linked into the test.
    const auto version = zlib.function<decltype(&zlibVersion), WriteError>("zlibVersion");
    EXPECT_STREQ(version(), zlibVersion());
    try {
        zlib.function<void (*)(), WriteError>("no_such_function");
        FAIL() << "found a function that does not exist";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(),
                     "Compression needs the function no_such_function of libz.so.1, "
                     "which the installed library lacks (is it older than the one "
                     "the program was built with?)");
    }
    // lookup reports a missing function as nullptr instead of throwing.
    EXPECT_EQ(zlib.lookup("no_such_function"), nullptr);
}

}  // namespace
}  // namespace quorvane
