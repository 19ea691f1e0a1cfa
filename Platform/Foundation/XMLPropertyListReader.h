#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Reads the XML form of property lists: a <plist version="1.0"> document (or a bare value
// element) of <dict>, <array>, <string>, <key>, <integer>, <real>, <true/>, <false/>,
// <date> and <data>. A dictionary whose only key is "CF$UID" with an integer reads as a
// PropertyListUid, as keyed archives written in XML hold their references. No external
// entity or document type definition is ever loaded.
class XMLPropertyListReader
{
public:
    // Whether the data looks like an XML property list rather than the old text form.
    static bool looksLikeXml(const QByteArray &data);

    // The value, or an invalid QVariant with an error naming the line that went wrong.
    static QVariant read(const QByteArray &data, Error *error = nullptr,
                         PropertyList::ReadOptions options = PropertyList::NoReadOptions);
};

} // namespace platform
