/*
 * Checks that version texts parse into three numbers and a suffix, print back, and compare by
 * number alone. Parsing reports success through its return value and fills a caller's object, so
 * the tests look at both.
 */
#include "tarvo/version.hpp"

#include <gtest/gtest.h>

using tarvo::Version;

struct GoodVersion {
    const char* text;
    int major, minor, patch;
    const char* suffix;
    // Kept apart from the input because leading zeros are lost: "01.002.3" prints as "1.2.3".
    const char* printed;
};

TEST(VersionParse, GoodTexts) {
    const GoodVersion cases[] = {
        {"0.1.17", 0, 1, 17, "", "0.1.17"},
        {"1.2.3-rc1", 1, 2, 3, "-rc1", "1.2.3-rc1"},
        {"1.2.3+build", 1, 2, 3, "+build", "1.2.3+build"},
        {"01.002.3", 1, 2, 3, "", "1.2.3"},
        {"65535.65535.65535", 65535, 65535, 65535, "", "65535.65535.65535"},
        {"1.2.3-a.b c", 1, 2, 3, "-a.b c", "1.2.3-a.b c"},
    };
    for (const auto& c : cases) {
        Version v;
        ASSERT_TRUE(Version::from_string(c.text, v)) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.suffix, c.suffix) << c.text;
        EXPECT_EQ(v.to_string(), c.printed) << c.text;
    }
}

TEST(VersionParse, BadTextsLeaveTheVersionAlone) {
    // Each number stops at 65535, so 65536 is refused in all three positions.
    const char* cases[] = {"",      "1",        "1.2",      "1.2.",       "1..3",     ".1.2",     "1.2.3.4",
                           "1.2.3 beta", "1.2.x", "65536.0.0", "0.65536.0", "0.0.65536", "-1.2.3", "+1.2.3",
                           "1.-2.3", " 1.2.3", "1.2.-3", "1.2.3_x", "a.b.c"};
    for (const char* text : cases) {
        // Starts from distinct values so a partial write shows: storing 1 and 2 before failing on
        // "1.2.x" would print "1.2.9-keep".
        Version v{7, 8, 9, "-keep"};
        EXPECT_FALSE(Version::from_string(text, v)) << '"' << text << '"';
        EXPECT_EQ(v.to_string(), "7.8.9-keep") << '"' << text << '"';
    }
}

TEST(VersionOrder, SuffixTakesNoPart) {
    Version a, b;
    ASSERT_TRUE(Version::from_string("1.2.3-beta", a));
    ASSERT_TRUE(Version::from_string("1.2.3", b));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b);
    // Numbers compare as numbers: 10 beats 9, though "1.10.0" sorts before "1.9.9" as text.
    ASSERT_TRUE(Version::from_string("1.10.0", a));
    ASSERT_TRUE(Version::from_string("1.9.9", b));
    EXPECT_GT(a, b);
    EXPECT_LT((Version{0, 1, 17, ""}), (Version{0, 2, 0, ""}));
    // Negative parts cannot be parsed but can be built directly, and they order below zero.
    EXPECT_LT((Version{-1, 0, 0, ""}), (Version{0, 0, 0, ""}));
    EXPECT_EQ((Version{-3, 0, 0, "+x"}).to_string(), "-3.0.0+x");
}

TEST(ProjectVersion, StoredAndReturned) {
    tarvo::set_project_version(Version{0, 1, 17, ""});
    EXPECT_EQ(tarvo::get_project_version().to_string(), "0.1.17");
}
