#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace platform {

// A reference to another object of a binary property list, as keyed archives use them to
// point into their object table. Binary lists store it in 1 to 8 bytes; XML lists write it
// as a dictionary with the single key "CF$UID".
struct PropertyListUid
{
    quint64 value = 0;

    friend bool operator==(const PropertyListUid &, const PropertyListUid &) = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PropertyListUid)
