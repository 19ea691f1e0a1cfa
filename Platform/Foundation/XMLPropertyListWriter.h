#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Writes the XML form of property lists in UTF-8, indented with tabs, with the platform's
// document type line. Dates are written to the whole second (the form has no fractions);
// strings holding control characters other than tab, line feed and carriage return are
// refused, since XML cannot carry them. A PropertyListUid is written as a dictionary with
// the single key "CF$UID".
class XMLPropertyListWriter
{
public:
    // The encoded value, or an empty QByteArray with the error set when the value holds
    // something the form cannot or would take more than maximumSize bytes. The form cannot
    // share: a list that several places share is written in full at each, so a value whose
    // text would be too long is refused before anything is written.
    static QByteArray write(const QVariant &value, Error *error = nullptr,
                            qint64 maximumSize = PropertyList::DefaultMaximumXmlSize);
};

} // namespace platform
