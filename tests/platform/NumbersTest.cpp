/*
 * Checks that numbers are formatted and parsed the same way under a German C locale, and that new
 * UUIDs are fresh and well formed. The first two number tests hold a GermanLocale for their whole
 * scope, so the process-wide locale is switched before the first call and put back when the test
 * ends. Input that is no number must come back as an empty optional.
 */
#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/Numbers.h"
#include "platform/Uuid.h"

namespace {

// A German C locale would turn "2.5" into "2,5" for printf and strtod; ours must not care.
class GermanLocale {
public:
    GermanLocale() {
        const char* old = std::setlocale(LC_ALL, nullptr);
        // The text behind the pointer may be overwritten by the next setlocale call, so it is
        // copied before the switch.
        saved_ = old ? old : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
    bool active_ = false;
};

TEST(Numbers, FormatsWithPointWhateverTheLocale) {
    GermanLocale german;
    EXPECT_EQ(platform::formatFixed(12.5, 3), "12.500");
    // At three places the value rounds to zero, and the minus sign must not survive as "-0.000".
    EXPECT_EQ(platform::formatFixed(-0.0001, 3), "0.000");
    EXPECT_EQ(platform::formatFixed(std::nan(""), 2), "0.00");
    EXPECT_EQ(platform::formatShortest(2.5), "2.5");
    EXPECT_EQ(platform::formatShortest(30000), "30000");
}

TEST(Numbers, ParsesOnlyWholeFiniteNumbers) {
    GermanLocale german;
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Blanks around a number are tolerated here, but "12,5" must not be read as 12, and 1e400 is
    // beyond the range of a double.
    for (const Case& c : {Case{"12.5", 12.5}, Case{" 3 ", 3.0}, Case{"+7", 7.0}, Case{"12,5", std::nullopt},
                          Case{"", std::nullopt}, Case{"nan", std::nullopt}, Case{"inf", std::nullopt},
                          Case{"1e400", std::nullopt}, Case{"N/A", std::nullopt}, Case{"5x", std::nullopt}}) {
        EXPECT_EQ(platform::parseDouble(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(platform::parseInt("42"), 42);
    EXPECT_EQ(platform::parseInt("4.2"), std::nullopt);
    EXPECT_EQ(platform::parseInt("99999999999999999999"), std::nullopt);
}

TEST(Numbers, StrictIntegersAreASignAndDigitsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    for (const Case& c : {Case{"9000", 9000}, Case{"+9000", 9000}, Case{"-1", -1}, Case{"0", 0},
                          Case{" 9000", std::nullopt}, Case{"9000 ", std::nullopt}, Case{"\t9000", std::nullopt},
                          Case{"9000\n", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                          Case{"-", std::nullopt}, Case{"+-1", std::nullopt}, Case{"9.0", std::nullopt},
                          Case{"1e3", std::nullopt}, Case{"0x10", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}}) {
        EXPECT_EQ(platform::parseStrictInt(c.text), c.expected) << c.text;
    }
}

TEST(Uuid, IsUpperCaseVersion4AndFresh) {
    std::string a = platform::newUuid();
    std::string b = platform::newUuid();
    ASSERT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The dashes split 36 characters into groups of 8, 4, 4, 4 and 12, so index 14 opens the
        // third group, where the version digit stands.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-');
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F')) << a;
        }
    }
    EXPECT_EQ(a[14], '4');
}

} // namespace
