/*
 * Splits a key path at its dots and joins the components after the first, answering null instead
 * of empty text.
 */
#include "String+HVKitKeyPathAdditions.h"

#include <QStringList>

namespace HVKitKeyPathAdditions {

QString stringByDeletingFirstKeyPathComponent(const QString &keyPath)
{
    QStringList components = keyPath.split(QLatin1Char('.'));
    components.removeFirst();
    const QString rest = components.join(QLatin1Char('.'));
    return rest.isEmpty() ? QString() : rest;
}

} // namespace HVKitKeyPathAdditions
