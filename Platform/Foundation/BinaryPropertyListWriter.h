#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Writes the binary property-list form ("bplist00"). Equal strings, numbers, dates, data and
// UIDs are written once and shared, and so is a list or dictionary that several places share
// (see PropertyListValue::containerStorage); references and offsets use the fewest bytes that
// hold them. The output depends only on the value and on which of its containers are shared.
class BinaryPropertyListWriter
{
public:
    // The encoded value, or an empty QByteArray with the error set when the value holds
    // something a property list cannot (an invalid QVariant, a foreign type, nesting deeper
    // than PropertyList::MaximumDepth) or would take more than maximumSize bytes.
    static QByteArray write(const QVariant &value, Error *error = nullptr,
                            qint64 maximumSize = PropertyList::DefaultMaximumBinarySize);
};

} // namespace platform
