#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

#include <optional>

// Reads the FIT activity file at the path (a NUL-terminated UTF-8 byte string) into a
// dictionary with the keys "fileID", "sessions", "laps" and "trackPoints" (see DictDecoder),
// each present only when the file has such messages. Times are dates (platform::Date), positions
// degrees, scaled fields in the profile's units; a field absent or invalid in the file is left
// out of its dictionary. "trackPoints" holds a FITRecordList, the records packed so that a
// file never costs a dictionary per record; toList() on it gives the records' dictionaries.
//
// Answers nothing after writing "Error opening file %s\n" to standard output when the file
// cannot be read, and nothing after "Exception decoding file: %s\n" when its content is
// malformed; a file that fails the integrity check (header, data size, CRC) gives a dictionary
// without keys and the line "FIT file integrity failed.". Callers treat nothing and a dictionary
// without "trackPoints" alike. Keeps no state outside the call: any thread may call it, and
// several calls may run at once.
std::optional<QVariantMap> FITParseFile(const char *path);

// The same for the bytes of a FIT file held in memory; only the opening failure cannot occur.
std::optional<QVariantMap> FITParseData(QByteArrayView bytes);

// Adds the date of a FIT time (seconds since 1989-12-31T00:00:00Z) under the key, or nothing
// when the time is the invalid 0xFFFFFFFF. Every time counts as absolute.
void CFDictionaryAddFITDateValue(QVariantMap &dictionary, const QString &key, quint32 fitTime);

// Adds the degrees of a FIT position in semicircles under the key, or nothing when the position
// is the invalid 0x7FFFFFFF.
void CFDictionaryAddFITCoordinateValue(QVariantMap &dictionary, const QString &key, qint32 semicircles);
