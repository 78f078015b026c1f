// The option table: parsing against its rows, the help derived from them, and the values of the
// batch's options as the command line writes them.

#include "option_table.hpp"

#include <gtest/gtest.h>

#include "batch_arguments.hpp"

namespace quorvane::cli {
namespace {

// Records what each row's apply callback writes. A default Seen, with flag false and both
// optionals empty, is the result when no option appears.
struct Seen {
    bool flag = false;
    std::optional<std::string> value;
    std::optional<std::string> joined;
};

// Builds one group with column 12 and three rows: a plain flag, an option whose value comes
// separately or after '=', and one whose value may only be joined and falls back to "default" when
// given bare. Each call binds the callbacks to the Seen passed in, so every case needs its own.
std::vector<OptionGroup> groups(Seen& seen) {
    return {{.column = 12,
             .options = {
                 {.name = "--flag", .help = "a flag", .apply = set(seen.flag)},
                 {.name = "--value", .value = "V", .help = "one\ntwo", .apply = keep(seen.value)},
                 {.name = "--joined",
                  .value = "J",
                  .value_only_joined = true,
                  .value_default = "default",
                  .help = "only joined",
                  .apply = keep(seen.joined)}}}};
}

TEST(OptionTable, HelpAlignsEveryLineOfAnOptionInTheGroupsColumn) {
    Seen seen;
    OptionGroup group = groups(seen)[0];
    group.heading = "  HEADING:";
    // A name that reaches the column keeps one blank before its text.
    EXPECT_EQ(help_text(group),
              "  HEADING:\n"
              "      --flag      a flag\n"
              "      --value V   one\n"
              "                  two\n"
              "      --joined[=J] only joined\n");
}

TEST(OptionTable, ParsesValuesSeparateOrJoinedAndFilesInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
        Seen expected;
        std::optional<std::string> problem;
    };
    for (const Case& c : {
             // A separate value is taken even when it looks like an option, so "--value --flag"
             // stores "--flag". Only the first '=' splits, so "x=y" survives. "-" and "" are
             // files, and "--" makes every later argument a file. "--flag=1" is unknown because a
             // flag takes no value.
             Case{{"cmd", "a", "--flag", "--value", "x", "b"}, {"a", "b"}, {true, "x", {}}, {}},
             Case{{"cmd", "--value=x=y", "-", ""}, {"-", ""}, {false, "x=y", {}}, {}},
             Case{{"cmd", "--value", "--flag"}, {}, {false, "--flag", {}}, {}},
             Case{{"cmd", "--joined", "a"}, {"a"}, {false, {}, "default"}, {}},
             Case{{"cmd", "--joined=", "a"}, {"a"}, {false, {}, ""}, {}},
             Case{{"cmd", "--", "--flag", "--help"}, {"--flag", "--help"}, {}, {}},
             Case{{"cmd", "--value"}, {}, {}, "--value needs a value"},
             Case{{"cmd", "--flag=1"}, {}, {}, "unknown option --flag=1"},
             Case{{"cmd", "--other"}, {}, {}, "unknown option --other"},
         }) {
        Seen seen;
        // The 1 skips args[0], "cmd", which never appears among the files.
        const ParsedArguments parsed = parse_arguments(c.args, 1, groups(seen));
        EXPECT_FALSE(parsed.help);
        // Streaming args[1] labels a failing case by its first argument.
        EXPECT_EQ(parsed.problem, c.problem) << c.args[1];
        // Files and values are compared only when no problem is expected.
        if (!c.problem) {
            EXPECT_EQ(parsed.files, c.files) << c.args[1];
            EXPECT_EQ(seen.flag, c.expected.flag) << c.args[1];
            EXPECT_EQ(seen.value, c.expected.value) << c.args[1];
            EXPECT_EQ(seen.joined, c.expected.joined) << c.args[1];
        }
    }
}

TEST(OptionTable, HelpIsNotAProblem) {
    Seen seen;
    for (const char* help : {"--help", "-h"}) {
        // "--bad" comes after the help request, yet no problem is reported: help ends the parse as
        // a success whichever spelling is used.
        const ParsedArguments parsed =
            parse_arguments({"cmd", "--flag", help, "--bad"}, 1, groups(seen));
        EXPECT_TRUE(parsed.help);
        EXPECT_FALSE(parsed.problem);
    }
}

TEST(OptionTable, WholeNumbersAreDigitsOnly) {
    EXPECT_EQ(parse_whole_number("0"), 0u);
    EXPECT_EQ(parse_whole_number("0012"), 12u);
    // Leading zeros pass ("0012" gives 12), but signs, spaces, decimals and hex fail. Twenty
    // nines, about 1e20, exceed the largest 64-bit unsigned value of about 1.8e19 and are rejected
    // rather than wrapped.
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1.0", "0x10", "99999999999999999999"}) {
        EXPECT_FALSE(parse_whole_number(bad)) << bad;
    }
}

TEST(ParseTarget, AcceptsTheThreeTargetsInAnyCase) {
    // The name is matched in any case and returned in lower case.
    EXPECT_EQ(parse_target("PDF"), "pdf");
    EXPECT_EQ(parse_target("Docx"), "docx");
    EXPECT_EQ(parse_target("xlsx"), "xlsx");
    EXPECT_FALSE(parse_target("txt"));
    EXPECT_FALSE(parse_target(""));
}

TEST(ParseShard, TakesIOverN) {
    EXPECT_EQ(parse_shard("0/1")->count, 1u);
    EXPECT_EQ(parse_shard("2/3")->index, 2u);
    // The index must be below the count, so "3/3" and "0/0" fail while "2/3" passes. Each side
    // must be bare digits with nothing trailing.
    for (const char* bad : {"", "1", "3/3", "0/0", "-1/2", "1/", "/2", "a/2", "1/2x", "+1/2"}) {
        EXPECT_FALSE(parse_shard(bad)) << bad;
    }
}

}  // namespace
}  // namespace quorvane::cli
