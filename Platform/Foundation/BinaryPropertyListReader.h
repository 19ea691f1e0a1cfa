#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Reads the binary property-list form ("bplist00": objects, then a table of their offsets,
// then a 32-byte trailer). The input is never trusted: every offset, count, reference and
// size is checked against the data, references that lead back to an object being read are
// refused as a cycle, and nesting is bounded by PropertyList::MaximumDepth. An object that
// several containers refer to is decoded once and shared, so memory stays proportional to
// the input however often it is referred to.
class BinaryPropertyListReader
{
public:
    // Whether the data begins like a binary property list.
    static bool hasBinaryHeader(const QByteArray &data);

    // The top object, or an invalid QVariant with an error naming the byte offset of the
    // damage.
    static QVariant read(const QByteArray &data, Error *error = nullptr,
                         PropertyList::ReadOptions options = PropertyList::NoReadOptions);
};

} // namespace platform
