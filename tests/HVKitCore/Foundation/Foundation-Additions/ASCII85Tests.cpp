#include "ASCII85.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string encode(const std::vector<unsigned char> &bytes, int outputSize = 64)
{
    std::vector<char> out(static_cast<size_t>(outputSize), 'X');
    encode_asc85(out.data(), outputSize, bytes.data(), static_cast<unsigned>(bytes.size()));
    return std::string(out.data());
}

TEST(ASCII85, EncodesGroupsZeroGroupsAndFinalGroups)
{
    std::vector<unsigned char> zeroFirst(16, 0);
    for (int i = 4; i < 16; ++i)
        zeroFirst[i] = static_cast<unsigned char>(i - 3);
    const std::string zeroFirstText = encode(zeroFirst);
    EXPECT_EQ(zeroFirstText.size(), 16u);
    EXPECT_EQ(zeroFirstText[0], '.');

    std::vector<unsigned char> allSet(16);
    for (int i = 0; i < 16; ++i)
        allSet[i] = static_cast<unsigned char>(0x10 + i);
    EXPECT_EQ(encode(allSet).size(), 20u);

    EXPECT_EQ(encode({0, 0, 0, 0}), ".");
    EXPECT_EQ(encode({0, 0, 0}), "0000"); // a final group is never compressed
    EXPECT_EQ(encode({0x01}).size(), 2u);
    // Empty input writes just the NUL; a null input or buffer writes nothing.
    const unsigned char none[1] = {0};
    char out[4] = {'X', 'X', 'X', 'X'};
    encode_asc85(out, 4, none, 0);
    EXPECT_EQ(out[0], '\0');
    out[0] = 'X';
    encode_asc85(out, 4, nullptr, 0);
    EXPECT_EQ(out[0], 'X');
    // Known value: 0xFFFFFFFF is 4294967295 = "|NsC0" in the RFC 1924 alphabet.
    EXPECT_EQ(encode({0xff, 0xff, 0xff, 0xff}), "|NsC0");
}

TEST(ASCII85, RoundTripsEveryLength)
{
    for (unsigned length = 1; length <= 13; ++length) {
        std::vector<unsigned char> bytes(length);
        for (unsigned i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>(i * 37 + 200);
        const std::string text = encode(bytes);
        std::vector<unsigned char> decoded(length);
        ASSERT_EQ(decode_asc85(decoded.data(), static_cast<int>(length), text.c_str()),
                  static_cast<int>(length)) << length;
        EXPECT_EQ(decoded, bytes) << length;
    }
}

TEST(ASCII85, MarksACutWhenTheBufferIsTooSmall)
{
    std::vector<unsigned char> bytes(8, 0x55);
    EXPECT_EQ(encode(bytes, 8).size(), 6u);
    EXPECT_EQ(encode(bytes, 8)[5], '/');
    // Room used up exactly: the last digit written becomes the mark.
    const std::string full = encode(bytes, 6);
    EXPECT_EQ(full.size(), 5u);
    EXPECT_EQ(full.back(), '/');
    // No room at all for a group.
    EXPECT_EQ(encode(bytes, 3), "/");
}

TEST(ASCII85, DecodingFailuresAndShortBuffers)
{
    unsigned char out[16];
    EXPECT_EQ(decode_asc85(nullptr, 4, "00000"), -1);
    EXPECT_EQ(decode_asc85(out, 0, "00000"), -1);
    EXPECT_EQ(decode_asc85(out, 4, nullptr), -1);

    const std::string one = encode({0x01});
    ASSERT_EQ(decode_asc85(out, 16, one.c_str()), 1);
    EXPECT_EQ(out[0], 0x01);
    // A lone digit after whole groups is no group.
    EXPECT_EQ(decode_asc85(out, 16, (encode({1, 2, 3, 4}) + "A").c_str()), -1);

    // A 2-byte buffer takes the two most significant bytes of a group.
    const std::string group = encode({0xde, 0xad, 0xbe, 0xef});
    ASSERT_EQ(decode_asc85(out, 2, group.c_str()), 2);
    EXPECT_EQ(out[0], 0xde);
    EXPECT_EQ(out[1], 0xad);

    // "." writes as many zero bytes as fit.
    std::memset(out, 0xff, sizeof out);
    EXPECT_EQ(decode_asc85(out, 3, "."), 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xff);
}

TEST(ASCII85, WholeGroupDecoding)
{
    std::vector<unsigned char> bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    const std::string text = encode(bytes);
    unsigned char out[16];
    int count = -1;
    // Exactly 4 × g bytes of room take g − 1 groups.
    EXPECT_EQ(decode_asc85x(out, 16, text.c_str(), &count), 12);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(decode_asc85x(out, 16, "0000", &count), 0);
    EXPECT_EQ(decode_asc85x(nullptr, 16, "0000", nullptr), -1);
}

TEST(ASCII85, PackAndUnpack)
{
    EXPECT_STREQ(pack_a85(0), ".");
    EXPECT_STREQ(pack_a85e(0), "00000");
    EXPECT_STREQ(pack_a85(0xffffffffu), "|NsC0");
    EXPECT_EQ(std::strlen(get_alphabet_a85()), 85u);

    EXPECT_EQ(unpack_a85("."), 0u);
    EXPECT_EQ(unpack_a85(""), 0u);
    EXPECT_EQ(unpack_a85("|NsC0"), 0xffffffffu);
    // Two digits hold one byte, right-aligned.
    EXPECT_EQ(unpack_a85(encode({0xab}).c_str()), 0xabu);

    int count = -1;
    EXPECT_EQ(unpack_a85x("0", &count), 84u * 85 * 85 * 85 + 84u * 85 * 85 + 84u * 85 + 84u);
    EXPECT_EQ(count, 1);
    unpack_a85x(".", &count); // an ordinary character here
    EXPECT_EQ(count, 1);
    // Characters outside the alphabet count as "0"; the high bit is ignored.
    EXPECT_EQ(unpack_a85x(" 0000", nullptr), 0u);
}

} // namespace
