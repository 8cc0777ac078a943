#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qx64/textures/utilities.hpp"
#include "tarvo/platform/platform.hpp"

namespace {

struct ConversionCase {
    const char* name;
    std::string input;
    std::u16string expected;
};

class Utf8Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Utf8Conversion, GivesTheUtf16Units) { EXPECT_EQ(win32::Utf8ToUtf16(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Conversion,
    testing::Values(ConversionCase{"Empty", "", u""},
                    ConversionCase{"Latin", "\x68\xC3\xA9\x6C\x6C\x6F", {0x68, 0xE9, 0x6C, 0x6C, 0x6F}},
                    ConversionCase{"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    ConversionCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", {0xFFFD}},
                    ConversionCase{"AstralPlaneAsSurrogates", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}}),
    [](const testing::TestParamInfo<ConversionCase>& i) { return i.param.name; });

class Utf8Rejection : public testing::TestWithParam<std::string> {};

TEST_P(Utf8Rejection, ThrowsWithTheNoTranslationCode) {
    try {
        win32::Utf8ToUtf16(GetParam());
        FAIL() << "no exception";
    } catch (const win32::Utf8ConversionException& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
        EXPECT_EQ(e.errorCode, 1113u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Rejection,
                         testing::Values(std::string("\x80"), std::string("ab\xC3"), std::string("\xC0\xAF"),
                                         std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"),
                                         std::string("x\xE2\x28\xA1")));

TEST(ThreadUtilities, PriorityLevels) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {{0, -15}, {1, -2}, {2, -1}, {3, 0},
                                                            {4, 1},   {5, 2},  {6, 0},  {0xFFFFFFFF, 0}};
    for (const auto& [level, priority] : cases) EXPECT_EQ(QX64::threadPriorityForLevel(level), priority) << level;
}

TEST(ThreadUtilities, NameReachesTheHostAndBadTextIsRejected) {
    std::string seen;
    bool threw = false;
    std::thread t([&] {
        QX64::setCurrentThreadName("QX64 Stream Worker");
        seen = tarvo::platform::current_thread_name();
        try {
            QX64::setCurrentThreadName("bad\xFF");
        } catch (const win32::Utf8ConversionException&) {
            threw = true;
        }
    });
    t.join();
    EXPECT_EQ(seen, "QX64 Stream Wor");  // the host keeps 15 bytes
    EXPECT_TRUE(threw);
}

}  // namespace
