/*
 * Keeps the identifiers of a chart's hidden rows in the user defaults, under a key made of the
 * family and the autosave name. Reading tells an absent or unusable record from a stored empty
 * list. applyHiddenRows() relies on that difference: the first falls back to the initial state,
 * the second shows every optional row.
 */
#include "HVGraphHiddenRows.h"

#include "HVUserDefaults.h"

#include <QVariantList>

namespace HVGraphHiddenRows {

QString defaultsKey(const QString &autosaveName, const QString &family)
{
    if (autosaveName.isEmpty())
        return QString();
    // One arg() call fills both places in a single pass, so a "%2" inside the family name is not
    // replaced in turn.
    return QStringLiteral("%1 Hidden Rows %2").arg(family, autosaveName);
}

std::optional<QStringList> readHiddenRows(const QString &autosaveName, const QString &family)
{
    const QString key = defaultsKey(autosaveName, family);
    if (key.isNull())
        return std::nullopt;
    const QVariant stored = HVUserDefaults::standardUserDefaults()->objectForKey(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.metaType() == QMetaType::fromType<QStringList>())
        return stored.toStringList();
    if (stored.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QStringList identifiers;
    for (const QVariant &element : stored.toList()) {
        // One element that is no string voids the whole record, rather than hiding just the rows
        // that could be read.
        if (element.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        identifiers.append(element.toString());
    }
    return identifiers;
}

void writeHiddenRows(const QString &autosaveName, const QStringList &identifiers, const QString &family)
{
    const QString key = defaultsKey(autosaveName, family);
    if (key.isNull())
        return;
    QVariantList list;
    list.reserve(identifiers.size());
    for (const QString &identifier : identifiers)
        list.append(identifier);
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    defaults->setObject(list, key);
    defaults->synchronize();
}

} // namespace HVGraphHiddenRows
