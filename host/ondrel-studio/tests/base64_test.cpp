/*
 * Pins down what base64_decode accepts and refuses and what base64_encode writes. Decoding is
 * lenient about white space, missing padding and the URL-safe alphabet, but reports an error for
 * other characters; encoding uses the standard alphabet with padding. A round trip over byte
 * strings ties the two together.
 */
#include "ondrel-studio/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::engine {
namespace {

std::string decoded_text(std::string_view text) {
    auto bytes = base64_decode(text);
    EXPECT_TRUE(bytes.ok()) << text;
    // A failed decode returns a marker, so the caller's comparison fails too instead of reading a
    // missing value.
    if (!bytes) return "<error>";
    return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, DecodesLenientlyAcrossAlphabetsWhiteSpaceAndPadding) {
    const struct {
        std::string_view text;
        std::string bytes;
    } cases[] = {
        {"QUJD", "ABC"},      {"QUJD\n", "ABC"},   {"QU JD", "ABC"},      {"\tQ\rU\fJ D", "ABC"},
        {"QUI=", "AB"},       {"QUI", "AB"},       {"QQ==", "A"},         {"QQ", "A"},
        {"QUI=garbage*", "AB"}, {"", ""},          {"Q", ""},
    };
    // The first "=" ends the data, so what follows it is not even checked. A lone "Q" carries just
    // 6 bits, too few for a byte, and gives an empty result rather than an error.
    for (const auto& c : cases) EXPECT_EQ(decoded_text(c.text), c.bytes) << c.text;

    // Minus and underscore stand for plus and slash.
    const auto standard = base64_decode("+/+/");
    const auto url_safe = base64_decode("-_-_");
    ASSERT_TRUE(standard.ok() && url_safe.ok());
    EXPECT_EQ(*standard, *url_safe);
    // The characters stand for 62, 63, 62, 63; their 24 bits regroup as FB FF BF.
    EXPECT_EQ(*standard, (std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}));
}

TEST(Base64, RejectsCharactersOutsideTheAlphabets) {
    // A vertical tab is not among the white space that is skipped, and a valid group before the
    // bad character does not save the text.
    for (std::string_view text : {"QU*D", "QUJD!", "Q\vUJD", "\xC3\xA9"}) {
        auto bytes = base64_decode(text);
        ASSERT_FALSE(bytes.ok()) << text;
        EXPECT_EQ(bytes.error(), "not base64");
    }
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
    auto encode = [](std::string s) {
        return base64_encode(std::vector<std::uint8_t>(s.begin(), s.end()));
    };
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("A"), "QQ==");
    EXPECT_EQ(encode("AB"), "QUI=");
    EXPECT_EQ(encode("ABC"), "QUJD");
    EXPECT_EQ(encode("\xFB\xFF\xBF"), "+/+/");

    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    // The lengths leave remainders 0, 1 and 2 when divided by 3, which covers no padding, two
    // signs and one.
    for (std::size_t length : {255u, 256u, 254u}) {
        std::vector<std::uint8_t> part(all.begin(), all.begin() + length);
        auto back = base64_decode(base64_encode(part));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, part);
    }
}

}  // namespace
}  // namespace ondrel::engine
