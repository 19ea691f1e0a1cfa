#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// What a controller's selection answers for a key in place of a value: nothing is selected, the
// selected objects disagree, or the key does not apply to them. Views bound to a selection show
// none of them as a value.
inline const QString NoSelectionMarker = QStringLiteral("NSNoSelectionMarker");
inline const QString MultipleValuesMarker = QStringLiteral("NSMultipleValuesMarker");
inline const QString NotApplicableMarker = QStringLiteral("NSNotApplicableMarker");

inline bool isSelectionMarker(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return text == NoSelectionMarker || text == MultipleValuesMarker || text == NotApplicableMarker;
}

} // namespace platform
