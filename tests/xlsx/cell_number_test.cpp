/*
 * Tests read_cell_number, which turns a cell's text into a value and a number format under given
 * NumberConventions, and ConventionsLearner, which derives those conventions from the texts it is
 * shown. The cases pin both directions: texts that must become a number with one exact format
 * string, and look-alikes that must stay text.
 */
#include "xlsx/cell_number.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::xlsx {
namespace {

// A convention is a decimal separator plus an optional day-first flag: point leaves the date order
// unknown, comma sets day first and month_first sets month first.
const NumberConventions point{'.', std::nullopt};
const NumberConventions comma{',', true};
const NumberConventions month_first{'.', false};

TEST(CellNumber, ReadsWhatIsPlainlyANumber) {
    struct Case {
        std::string text;
        NumberConventions conventions;
        double value;
        std::string format;
    };
    for (const Case& c : {
             // The format follows the text's shape: grouping gives #,##0, the decimals give the
             // zeros, parentheses add a negative section, and currency and percent are kept.
             // Percent values are divided by 100, so 7.2% gives 0.072, and the five spellings of
             // one date give one serial.
             Case{"42", point, 42, "0"},
             Case{"1,234.50", point, 1234.5, "#,##0.00"},
             Case{"1.234,50", comma, 1234.5, "#,##0.00"},
             Case{"1 234,5", comma, 1234.5, "#,##0.0"},
             Case{"-12.00", point, -12, "0.00"},
             Case{"\xE2\x88\x92"
                  "3",
                  point, -3, "0"},
             Case{"(310.00)", point, -310, "0.00;(0.00)"},
             Case{"(1,204)", point, -1204, "#,##0;(#,##0)"},
             Case{"$1,204.50", point, 1204.5, "\"$\"#,##0.00"},
             Case{"-$5.00", point, -5, "\"$\"0.00"},
             Case{"1.204,50 \xE2\x82\xAC", comma, 1204.5, "#,##0.00 \"\xE2\x82\xAC\""},
             Case{"7.2%", point, 0.072, "0.0%"},
             Case{"-3,1 %", comma, -0.031, "0.0 %"},
             Case{"0.5", point, 0.5, "0.0"},
             Case{"2024-05-03", point, 45415, "yyyy-mm-dd"},
             Case{"03.05.2024", point, 45415, "dd.mm.yyyy"},
             Case{"3 May 2024", point, 45415, "d mmm yyyy"},
             Case{"May 3, 2024", point, 45415, "mmm d, yyyy"},
             Case{"03-May-2024", point, 45415, "dd-mmm-yyyy"},
             Case{"25/12/2024", point, 45651, "dd/mm/yyyy"},
             Case{"05/03/2024", month_first, 45415, "mm/dd/yyyy"},
         }) {
        const std::optional<CellNumber> number = read_cell_number(c.text, c.conventions);
        ASSERT_TRUE(number) << c.text;
        EXPECT_DOUBLE_EQ(number->value, c.value) << c.text;
        EXPECT_EQ(number->format, c.format) << c.text;
    }
}

TEST(CellNumber, KeepsWhatCouldMeanAnythingElseAsText) {
    // Besides plain words, the rejected cases are leading zeros, too many digits, malformed
    // grouping, impossible dates, units, clock times and phone-like texts.
    for (const std::string text : {
             "",
             "Total",
             "0012",
             "007",
             "12345678901234567",
             "1,5",
             "1,23,456",
             "DE89 3704 0044",
             "12.5 kg",
             "1.234.567,8.9",
             "05/03/2024",
             "31.02.2024",
             "2024-13-01",
             "(-5)",
             "--5",
             "1,234.50.",
             "12:30",
             "+49 30 1234",
         }) {
        // Under point the day order is unknown, so "05/03/2024" stays text here, though the same
        // text reads as a date under month_first above.
        EXPECT_FALSE(read_cell_number(text, point)) << text;
    }
    // In a document with decimal points, "1.234,50" is no number at all.
    EXPECT_FALSE(read_cell_number("1.234,50", point));
}

TEST(CellNumber, ConventionsComeFromTheDocument) {
    // Each call to see adds evidence; "1.234,50" and "3,5" can only be read with a decimal comma.
    ConventionsLearner german;
    for (const char* text : {"1.234,50", "12,00", "3,5", "1.000"}) {
        german.see(text);
    }
    EXPECT_EQ(german.conventions().decimal, ',');
    // No date was shown to this learner, so the day-first order is expected to follow from the
    // decimal comma alone.
    EXPECT_EQ(german.conventions().day_first, true);

    ConventionsLearner american;
    for (const char* text : {"1,234.50", "12/25/2024", "1,000"}) {
        // "12/25/2024" can only be month first, because 25 cannot be a month.
        american.see(text);
    }
    EXPECT_EQ(american.conventions().decimal, '.');
    EXPECT_EQ(american.conventions().day_first, false);

    ConventionsLearner silent;
    silent.see("1,000");
    silent.see("Total");
    EXPECT_EQ(silent.conventions().decimal, '.');
    // day_first is optional, so EXPECT_FALSE checks that no order was learned, not that the order
    // is month first.
    EXPECT_FALSE(silent.conventions().day_first);
}

}  // namespace
}  // namespace quorvane::xlsx
