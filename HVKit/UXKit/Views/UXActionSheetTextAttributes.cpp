/*
 * Guards three values with one mutex; getters return copies made under the lock. Each call locks
 * on its own, so text, attributes and bounds read one after another may stem from different
 * updates.
 */
#include "UXActionSheetTextAttributes.h"

QString UXActionSheetTextAttributes::text() const
{
    std::lock_guard guard(_lock);
    return _text;
}

void UXActionSheetTextAttributes::setText(const QString &text)
{
    std::lock_guard guard(_lock);
    _text = text;
}

UXActionSheetTextAttributes::Attributes UXActionSheetTextAttributes::attributes() const
{
    std::lock_guard guard(_lock);
    return _attributes;
}

void UXActionSheetTextAttributes::setAttributes(const Attributes &attributes)
{
    std::lock_guard guard(_lock);
    _attributes = attributes;
}

QRectF UXActionSheetTextAttributes::bounds() const
{
    std::lock_guard guard(_lock);
    return _bounds;
}

void UXActionSheetTextAttributes::setBounds(const QRectF &bounds)
{
    std::lock_guard guard(_lock);
    _bounds = bounds;
}
