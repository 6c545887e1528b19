// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for cutting UTF-8, pinned for both of its helpers: the
// window layer's (PmCutUtf8, for pm/ and its backends) and the planner's
// (Utf8FitBytes, for the planner, its storage and vorlix-admin). A
// well-formed character is kept or left out whole; every other byte is a
// character of its own.
#include <string>

#include <gtest/gtest.h>

#include "pm/core/driver.h"
#include "storage/pages/utf8.h"

namespace {

struct Cut {
    const char* name;
    std::string text;
    size_t max;
    size_t kept;
};

const Cut CUTS[] = {
    {"ascii fits", "abc", 5, 3},
    {"ascii cut", "abcdef", 4, 4},
    {"nothing", "abc", 0, 0},
    {"two-byte whole", "a\xc3\xa9", 3, 3},
    {"two-byte split", "a\xc3\xa9", 2, 1},
    {"three-byte split", "a\xe2\x82\xac", 3, 1},
    {"four-byte split", "a\xf0\x9f\x98\x80", 4, 1},
    {"four-byte whole", "a\xf0\x9f\x98\x80", 5, 5},
    {"stray continuation bytes", "a\x80\x80\x80\x80\x80\x80", 5, 5},
    {"lone lead byte",
     "a\xc3"
     "b",
     2, 2},
    {"truncated three-byte", "ab\xe2\x82", 3, 3},
    {"truncated three-byte, then ascii",
     "\xe2\x82"
     "cd",
     2, 2},
    {"overlong slash", "a\xc0\xaf", 2, 2},
    {"overlong three-byte", "\xe0\x80\xaf", 2, 2},
    {"surrogate", "\xed\xa0\x80", 2, 2},
    {"past U+10FFFF", "\xf4\x90\x80\x80", 3, 3},
    {"invalid lead bytes", "\xfe\xff\xf8", 2, 2},
    {"latin-1 text", "M\xfcller", 3, 3},
    {"valid after invalid", "\x80\xc3\xa9", 2, 1},
    {"emoji with selector", "\xe2\x9d\xa4\xef\xb8\x8f", 5, 3},
    // Long runs of ASCII, cut at and inside eight-byte words, and other
    // characters at and across their ends.
    {"long ascii fits", "abcdefghijklmnop", 20, 16},
    {"long ascii cut at a word's end", "abcdefghijklmnopq", 16, 16},
    {"long ascii cut inside a word", "abcdefghijklmnopq", 13, 13},
    {"long ascii cut inside the last word", "abcdefghijklmnopqrstuvwxyz", 23, 23},
    {"two-byte across a word's end", "abcdefg\xc3\xa9xyz", 8, 7},
    {"two-byte across a word's end, whole", "abcdefg\xc3\xa9xyz", 9, 9},
    {"three-byte after a word, split", "abcdefgh\xe2\x82\xac", 10, 8},
    {"three-byte after a word, whole", "abcdefgh\xe2\x82\xac", 11, 11},
    {"stray byte after two words", "abcdefghijklmnop\x80", 17, 17},
    {"ascii after a two-byte",
     "\xc3\xa9"
     "abcdefghijklmnop",
     12, 12},
    {"four-byte split after two words", "abcdefghijklmnop\xf0\x9f\x98\x80xy", 19, 16},
};

void PrintTo(const Cut& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8Cut : public testing::TestWithParam<Cut> {};

TEST_P(Utf8Cut, BothLayersKeepTheSameBytes)
{
    const Cut& c = GetParam();
    EXPECT_EQ(PmCutUtf8(c.text, c.max), c.text.substr(0, c.kept));
    EXPECT_EQ(Utf8FitBytes(c.text.data(), c.text.size(), c.max), c.kept);
    EXPECT_EQ(Utf8Fit(c.text.c_str(), c.max), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Cut, testing::ValuesIn(CUTS),
                         [](const testing::TestParamInfo<Cut>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) {
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Every character of up to three bytes, and every four-byte lead with its
// second byte, is measured alike by both layers, and the layer's reading
// gives back a character that Unicode allows.
TEST(Utf8Rule, BothLayersAgreeOnEveryShortSequence)
{
    for (unsigned a = 0; a < 256; a++) {
        for (unsigned b = 0; b < 256; b++) {
            for (unsigned c : {0x00u, 0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
                const char bytes[4] = {static_cast<char>(a), static_cast<char>(b),
                                       static_cast<char>(c), static_cast<char>(0x80)};
                for (size_t size = 1; size <= 4; size++) {
                    size_t len = Utf8CharLength(bytes, size);
                    ASSERT_EQ(PmUtf8CharLength(bytes, size), len) << a << " " << b << " " << c;
                    ASSERT_GE(len, 1u);
                    ASSERT_LE(len, size);
                    size_t at = 0;
                    char32_t ch = PmUtf8Next(std::string(bytes, size), &at);
                    ASSERT_EQ(at, len);
                    ASSERT_TRUE(ch < 0xD800 || (ch > 0xDFFF && ch <= 0x10FFFF));
                    if (len > 1) {
                        // No overlong form: fewer bytes could not hold it.
                        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
                        ASSERT_GE(ch, least[len]);
                    }
                }
            }
        }
    }
}

} // namespace
