#pragma once

#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Store/SortDescriptor.h"

#include <QList>
#include <QMetaType>

#include <optional>

Q_DECLARE_METATYPE(platform::SortDescriptor)
Q_DECLARE_METATYPE(QList<platform::SortDescriptor>)

namespace platform {

// Keeps sort descriptors (one, or a list) of a transformable attribute as text, one descriptor
// per line: the key path, "ascending" or "descending", and the comparison's selector
// ("compare:", "caseInsensitiveCompare:", "localizedCompare:",
// "localizedCaseInsensitiveCompare:", "localizedStandardCompare:"), separated by spaces:
//
//   title ascending localizedStandardCompare:
//
// A descriptor without a key path begins its line with the space.
// A single descriptor reads back as a SortDescriptor, several as a list. A line that does not
// read makes the whole value nil: half an ordering is not the one that was stored.
class SortDescriptorsValueTransformer : public ValueTransformer
{
public:
    static QString transformerName() { return QStringLiteral("SortDescriptorsTransformer"); }
    static void ensureRegistered();

    // The text form of descriptors and back (nothing when a line does not read).
    static QString textForSortDescriptors(const QList<SortDescriptor> &descriptors);
    static std::optional<QList<SortDescriptor>> sortDescriptorsFromText(const QString &text);

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

} // namespace platform
