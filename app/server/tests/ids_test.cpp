#include "app/server/ids.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <set>

namespace ondrel::app {
namespace {

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, variant 10.
bool isUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

TEST(Ids, UuidOfIsTheFirstSixteenBytesOfTheSha256WithVersionAndVariantSet) {
    // SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad:
    // byte 6 0xcf becomes 0x4f, byte 8 0x41 becomes 0x81.
    EXPECT_EQ(uuidOf("abc"), "ba7816bf-8f01-4fea-8141-40de5dae2223");
    // SHA-256("") = e3b0c442 98fc1c14 9afbf4c8 996fb924 ...: byte 6 0x1c becomes 0x4c, byte 8 0x9a stays.
    EXPECT_EQ(uuidOf(""), "e3b0c442-98fc-4c14-9afb-f4c8996fb924");
    EXPECT_EQ(uuidOf("practice|x"), uuidOf("practice|x"));
    EXPECT_NE(uuidOf("practice|x"), uuidOf("practice|y"));
    // UTF-8 bytes are hashed as they stand.
    EXPECT_TRUE(isUuidText(uuidOf("Gamme majeure — é")));
}

TEST(Ids, NewUuidsAreVersionFourAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = newUuid();
        EXPECT_TRUE(isUuidText(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Ids, UuidOfCarriesVersionAndVariantWhateverTheText) {
    for (const char* text : {"a", "practice|Scales|2026-01-01T00:00:00.000Z|30|true", "0123456789", "ondrel"}) {
        const std::string id = uuidOf(text);
        EXPECT_TRUE(isUuidText(id)) << text;
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos);
    }
}

}  // namespace
}  // namespace ondrel::app
