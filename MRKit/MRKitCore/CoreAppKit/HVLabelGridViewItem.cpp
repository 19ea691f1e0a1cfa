#include "HVLabelGridViewItem.h"

HVLabelGridViewItem::HVLabelGridViewItem() = default;

HVLabelGridViewItem::~HVLabelGridViewItem() = default;

QString HVLabelGridViewItem::description() const
{
    return platform::Object::description() + QStringLiteral("identifier=%1").arg(_identifier);
}

void HVLabelGridViewItem::observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &,
                                                 void *)
{
}

void HVLabelGridViewItem::dispose()
{
    _disposingState = HVDisposingStateDisposed;
}
