#pragma once

#include "Platform/Foundation/Error.h"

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
    static QByteArray write(const QVariant &value, Error *error = nullptr);
};

} // namespace platform
