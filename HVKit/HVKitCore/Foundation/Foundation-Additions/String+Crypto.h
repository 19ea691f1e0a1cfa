#pragma once

#include <QString>

#include <cstdint>

// Hashes and digests of texts, and a reversible masking of short texts with a salt. The djb2
// hashes are stored and compared across runs, so they are fixed functions of the UTF-16 code
// units (never Qt's seeded qHash).
namespace Crypto {

// h = 5381, then h = h * 33 + c for each code unit c, modulo 2^64.
quint64 djb2Hash(const QString &text);
// djb2Hash() when it is at most 2^31, else its low 31 bits.
quint32 djb2Hash_32Bit(const QString &text);
// djb2Hash() in base 36 over "a-z0-9", least significant digit first ("rfe" for the empty text).
QString stringForHash(const QString &text);

// Each code unit plus the salt's code unit at the same index, as decimal numbers joined by ",".
// The masking hides a text from a casual look only; it is no encryption. A salt shorter than the
// text is reported and refused (a null string), as is a salt shorter than the number of pieces
// when unmasking.
QString stringByEncryptingWithSalt(const QString &text, const QString &salt);
QString stringByDecryptingWithSalt(const QString &text, const QString &salt);

// SHA-256 of the text's UTF-8 bytes (up to the first zero byte) as eight groups of eight
// lower-case hexadecimal digits joined by "-".
QString sha256EncodedString(const QString &text);

} // namespace Crypto
