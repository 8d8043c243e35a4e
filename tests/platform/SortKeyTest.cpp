/*
 * Compares the order given by sort keys with the order given by direct comparison, for every pair
 * of names in a fixed list, each pair in both directions and each name with itself. Keys may tie
 * where the texts differ, and then plain byte order has to match the comparison.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

// Reduces a result to -1, 0 or 1, because string::compare promises only the sign.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Sorting by keys must give the same order as comparing texts, or the table would sort differently
// from the file list.
TEST(SortKeyTest, KeysOrderLikeTheComparison) {
    // The last two names differ only after 300 equal characters, so a key cut short would make
    // them tie. "Folge 1" and "Folge 01" have the same number in different spellings.
    const std::vector<std::string> names{"Folge 10.mkv",
                                         "folge 2.mkv",
                                         "Folge 2.mkv",
                                         "Äpfel.mkv",
                                         "Apfel.mkv",
                                         "apfel.mkv",
                                         "Zebra.mkv",
                                         "Folge 1.mkv",
                                         "Folge 01.mkv",
                                         "Ölfass",
                                         "Oel",
                                         "",
                                         "a",
                                         "A b",
                                         "Film (2019)",
                                         "Film 2019",
                                         std::string(300, 'x') + "1",
                                         std::string(300, 'x') + "2"};
    for (const auto& a : names) {
        for (const auto& b : names) {
            const int byKey =
                sign(platform::localizedStandardSortKey(a).compare(platform::localizedStandardSortKey(b)));
            const int byText = platform::localizedStandardCompare(a, b);
            if (byKey == 0) {
                // Equal to the collator: the texts themselves decide.
                EXPECT_EQ(sign(a.compare(b)), byText) << a << " / " << b;
            } else {
                EXPECT_EQ(byKey, byText) << a << " / " << b;
            }
        }
    }
}

} // namespace
