#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Writes the binary property-list form ("bplist00"). Equal strings, numbers, dates, data and
// UIDs are written once and shared; references and offsets use the fewest bytes that hold
// them. The output depends only on the value.
class BinaryPropertyListWriter
{
public:
    // The encoded value, or an empty QByteArray with the error set when the value holds
    // something a property list cannot (an invalid QVariant, a foreign type, nesting deeper
    // than PropertyList::MaximumDepth).
    static QByteArray write(const QVariant &value, Error *error = nullptr);
};

} // namespace platform
