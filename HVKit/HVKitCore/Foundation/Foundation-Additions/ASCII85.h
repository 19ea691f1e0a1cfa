#pragma once

#include <cstdint>

// A base-85 text codec with the RFC 1924 alphabet and big-endian groups: five digits per
// four bytes, "." for a whole group of four zero bytes, a final group of 2 to 4 digits for 1 to
// 3 bytes, and "/" at the end when the output buffer was too small. The functions work on
// caller-owned buffers; the encoder always terminates its output with a NUL.
//
// pack_a85 and pack_a85e answer text kept in a buffer of their own, overwritten by the next
// call on the same thread (each thread has its own buffers).

// The 85 digits in order, NUL-terminated.
const char *get_alphabet_a85();

// "." for 0, otherwise the five digits of the 32-bit group in the value.
const char *pack_a85(std::uint64_t value);
// Always the five digits (0 gives "00000").
const char *pack_a85e(std::uint64_t value);

// The value of the group at the start of the text: "." gives 0, five digits the 32-bit value,
// k < 5 digits the value completed with the digit 84 and shifted right by 8 × (5 − k) bits;
// the empty text gives 0.
std::uint64_t unpack_a85(const char *text);
// The value of up to five digits at the start of the text, completed with 84 but not shifted;
// count (may be null) receives the number of digits read. "." is an ordinary character here.
std::uint64_t unpack_a85x(const char *text, int *count);

// Writes the NUL-terminated text of the input bytes into the buffer of the given size.
void encode_asc85(char *output, int outputSize, const unsigned char *input, unsigned inputLength);
// Decodes the text into the buffer; answers the number of bytes written, or -1.
int decode_asc85(unsigned char *output, int outputSize, const char *text);
// Decodes whole groups only, while more than four bytes of room remain; count (may be null)
// receives the number of characters read. Answers the number of bytes written, or -1.
int decode_asc85x(unsigned char *output, int outputSize, const char *text, int *count);
