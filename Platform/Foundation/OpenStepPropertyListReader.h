#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// Reads the old text form of property lists: dictionaries "{ key = value; }", arrays
// "( a, b )", data "<0fbd 7777>" and strings, quoted or plain. Every scalar is a string. Text
// is UTF-8, or UTF-16 with a byte-order mark; "//" and "/* */" comments may stand between
// tokens.
class OpenStepPropertyListReader
{
public:
    // The value, or an invalid QVariant with an error naming the line that went wrong.
    static QVariant read(const QByteArray &data, Error *error = nullptr,
                         PropertyList::ReadOptions options = PropertyList::NoReadOptions);
};

} // namespace platform
