#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Four text forms of a UUID: 0 standard (36 characters, upper-case hex 8-4-4-4-12), 1 Base64
// (22, without padding), 2 URL-safe Base64 (22, without padding; stored entity identifiers use
// it), 3 base-85 (20).
namespace TBExtensions {

enum HVUUIDStringFormat : int {
    HVUUIDStringFormatStandard = 0,
    HVUUIDStringFormatBase64 = 1,
    HVUUIDStringFormatURLSafeBase64 = 2,
    HVUUIDStringFormatASCII85 = 3,
};

// The UUID's text in the format; the empty string for a format outside 0 to 3.
QString UUIDStringWithFormat(const QUuid &uuid, int format);
// The text of a new random UUID in the format.
QString UUIDStringWithFormat(int format);
// The UUID that the text denotes in the format, or nothing.
std::optional<QUuid> initWithUUIDString(const QString &text, int format);
// Whether the text holds only characters of the base-85 alphabet (the empty text passes).
bool isASCII85String(const QString &text);
// The order of two UUIDs by their 16 bytes as unsigned numbers: -1, 0 or 1.
int compare(const QUuid &a, const QUuid &b);

} // namespace TBExtensions

namespace NSUUID_TBExtensions {

// Whether initWithUUIDString() answers a UUID for the text.
bool isUUIDStringWithFormat(const QString &text, int format);

} // namespace NSUUID_TBExtensions
