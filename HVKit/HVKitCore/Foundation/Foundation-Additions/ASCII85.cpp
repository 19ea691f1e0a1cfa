/*
 * Turns bytes into base-85 text and back, four bytes to five digits, through one alphabet string
 * and a reverse table built from it at compile time. The encoder loads bytes into a 32-bit
 * big-endian value, has it packed into a per-thread buffer and copies the digits out before the
 * next pack call overwrites them. Both decoders share one digit reader, which also reports how
 * many digits it found, and the decoders advance through the text by that count.
 */
#include "ASCII85.h"

#include <array>

namespace {

// A character's position is its digit value. "." and "/" are absent, which leaves them free for
// the zero group and the cut mark.
constexpr char kAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
static_assert(sizeof(kAlphabet) == 86);

// Digit value of every 7-bit character; characters outside the alphabet decode like "0".
constexpr std::array<unsigned char, 128> makeDigitTable()
{
    std::array<unsigned char, 128> table{};
    for (int i = 0; i < 85; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}
constexpr std::array<unsigned char, 128> kDigits = makeDigitTable();

unsigned digitValue(char c)
{
    // The mask keeps the index inside the 128 entries whatever the sign of char; a byte such as
    // 0xC1 reads as "A".
    return kDigits[static_cast<unsigned char>(c) & 0x7f];
}

// The five digits of a 32-bit value, most significant first.
void writeDigits(char *out, std::uint64_t value)
{
    std::uint64_t v = value & 0xffffffffu;
    // Remainders come out lowest digit first, so the buffer fills from its end: 86 gives "00011".
    for (int i = 4; i >= 0; --i) {
        out[i] = kAlphabet[v % 85];
        v /= 85;
    }
}

// Buffers of pack_a85 and pack_a85e, one pair per thread so that threads do not overwrite each
// other's digits.
thread_local char packBuffer[6];
thread_local char packEBuffer[6];

std::uint32_t bigEndianValue(const unsigned char *bytes, unsigned count)
{
    std::uint32_t value = 0;
    // Missing low bytes count as zero, so the single byte 0x41 becomes 0x41000000.
    for (unsigned i = 0; i < 4; ++i)
        value = (value << 8) | (i < count ? bytes[i] : 0u);
    return value;
}

} // namespace

const char *get_alphabet_a85()
{
    return kAlphabet;
}

const char *pack_a85(std::uint64_t value)
{
    if ((value & 0xffffffffu) == 0) {
        packBuffer[0] = '.';
        packBuffer[1] = '\0';
        return packBuffer;
    }
    writeDigits(packBuffer, value);
    packBuffer[5] = '\0';
    return packBuffer;
}

const char *pack_a85e(std::uint64_t value)
{
    writeDigits(packEBuffer, value);
    packEBuffer[5] = '\0';
    return packEBuffer;
}

std::uint64_t unpack_a85x(const char *text, int *count)
{
    std::uint64_t value = 0;
    int k = 0;
    if (text) {
        while (k < 5 && text[k] != '\0') {
            value = value * 85 + digitValue(text[k]);
            ++k;
        }
    }
    // Filling with the highest digit makes up for the digits the encoder dropped. The byte 0x41 is
    // written as "K>"; completed with 84s it is 1090685999, whose top byte is 0x41 again, while
    // zeros would give 0x40.
    for (int i = k; i < 5; ++i)
        value = value * 85 + 84;
    if (count)
        *count = k;
    // Five digits can exceed 32 bits ("~~~~~" gives 4437053124), so callers mask the result.
    return value;
}

std::uint64_t unpack_a85(const char *text)
{
    if (!text || text[0] == '\0')
        return 0;
    if (text[0] == '.')
        return 0;
    int k = 0;
    const std::uint64_t value = unpack_a85x(text, &k);
    if (k == 5)
        return value & 0xffffffffu;
    return value >> (8 * (5 - k));
}

void encode_asc85(char *output, int outputSize, const unsigned char *input, unsigned inputLength)
{
    if (!output || !input || outputSize <= 0)
        return;
    long room = outputSize - 1; // one byte stays for the terminating NUL
    long pos = 0;
    unsigned remaining = inputLength;
    const unsigned char *in = input;

    if (inputLength >= 4 && outputSize >= 6) {
        while (remaining >= 4 && room > 4) {
            const char *group = pack_a85(bigEndianValue(in, 4));
            for (const char *c = group; *c; ++c) {
                output[pos++] = *c;
                --room;
            }
            in += 4;
            remaining -= 4;
        }
    }
    if (remaining >= 1 && remaining <= 3 && room > static_cast<long>(remaining)) {
        // A short group needs its digits even when its bytes are zero, hence no "." here: one zero
        // byte gives "00".
        const char *group = pack_a85e(bigEndianValue(in, remaining));
        for (unsigned i = 0; i <= remaining; ++i)
            output[pos++] = group[i];
        output[pos] = '\0';
        return;
    }
    if (remaining == 0) {
        output[pos] = '\0';
        return;
    }
    // Input left over but no room for it: mark the cut.
    if (room > 0) {
        output[pos++] = '/';
    } else if (pos > 0) {
        // With the buffer full, the mark replaces the last character written.
        output[pos - 1] = '/';
    }
    output[pos] = '\0';
}

int decode_asc85(unsigned char *output, int outputSize, const char *text)
{
    if (!output || !text || outputSize <= 0)
        return -1;
    int written = 0;
    const char *c = text;
    while (written < outputSize) {
        if (*c == '.') {
            for (int i = 0; i < 4 && written < outputSize; ++i)
                output[written++] = 0;
            ++c;
            continue;
        }
        if (*c == '\0')
            break;
        int k = 0;
        const std::uint64_t value = unpack_a85x(c, &k);
        // One digit carries less than a byte; k digits yield k - 1 bytes.
        if (k < 2)
            return -1;
        for (int i = 0; i < k - 1 && written < outputSize; ++i)
            output[written++] = static_cast<unsigned char>((value >> (24 - 8 * i)) & 0xff);
        c += k;
    }
    return written;
}

int decode_asc85x(unsigned char *output, int outputSize, const char *text, int *count)
{
    if (!output || !text || outputSize <= 0)
        return -1;
    int written = 0;
    const char *c = text;
    // Room for a whole group is assured here, so the writes below need no check; a four-byte
    // buffer receives nothing.
    while (outputSize - written > 4) {
        if (*c == '.') {
            for (int i = 0; i < 4; ++i)
                output[written++] = 0;
            ++c;
            continue;
        }
        if (*c == '\0')
            break;
        int k = 0;
        const std::uint64_t value = unpack_a85x(c, &k);
        // The incomplete group stays uncounted, so the count leads to its first character.
        if (k < 5)
            break;
        for (int i = 0; i < 4; ++i)
            output[written++] = static_cast<unsigned char>((value >> (24 - 8 * i)) & 0xff);
        c += 5;
    }
    if (count)
        *count = static_cast<int>(c - text);
    return written;
}
