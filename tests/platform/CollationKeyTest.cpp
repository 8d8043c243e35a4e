#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

// Sorting by keys must give the file manager's order wherever the collator tells texts apart.
TEST(CollationKey, OrdersLikeTheLocalizedComparison) {
    const std::vector<std::string> texts = {
        "Folge 2.mkv",
        "Folge 10.mkv",
        "folge 3.mkv",
        "episode 1.mkv",
        "Episode 2.mkv",
        "Ärger.mkv",
        "Arger.mkv",
        "Zebra.mkv",
        "a/2.mkv",
        "a b/1.mkv",
        "",
        "Über",
        "uber",
        "Straße",
        "Strasse",
        "100",
        "99",
        "x\xff"
        "y",
        "o\xCC\x88"
        "l",
        "\xC3\xB6l",
        std::string(300, 'z'),
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            int byCollator = sign(platform::localizedStandardCompare(a, b));
            int byKey = sign(platform::collationKey(a).compare(platform::collationKey(b)));
            if (byKey == 0) {
                // Equal keys: only the comparison's final tie-break on the bytes may tell them apart.
                EXPECT_EQ(byCollator, sign(a.compare(b))) << a << " | " << b;
            } else {
                EXPECT_EQ(byKey, byCollator) << a << " | " << b;
            }
        }
    }
}

} // namespace
