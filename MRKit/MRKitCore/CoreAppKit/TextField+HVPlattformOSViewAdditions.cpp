/*
 * Reads and writes text through Qt's property system, so unrelated widget classes need no common
 * base.
 */
#include "TextField+HVPlattformOSViewAdditions.h"

#include "HVDebug.h"

#include <QVariant>
#include <QWidget>

namespace HVPlattformOSViewAdditions {

QString text(const QWidget *field)
{
    if (!field)
        return {};
    const QVariant value = field->property("text");
    return value.canConvert<QString>() ? value.toString() : QString();
}

void setText(QWidget *field, const QString &text)
{
    if (!field)
        return;
    // setProperty on an undeclared name would only add a dynamic property and show nothing.
    const bool hasText = field->metaObject()->indexOfProperty("text") >= 0;
    if (HVEnsure(hasText))
        field->setProperty("text", text);
}

} // namespace HVPlattformOSViewAdditions
