#include "HVLabelGridView.h"

#include <QTextDocument>

const QString HVInfoURLStringBinding = QStringLiteral("infoURLString");
const QString HVInfoURLBinding = QStringLiteral("infoURL");
const QString HVModelDisplayNilSelectionLabel = QStringLiteral("HVModelDisplayNilSelectionLabel");

HVLabelGridView::HVLabelGridView(QWidget *parent) : HVBackgroundView(parent)
{
    initValues();
}

HVLabelGridView::HVLabelGridView(const QRectF &frame, QWidget *parent) : HVBackgroundView(frame, parent)
{
    initValues();
}

HVLabelGridView::~HVLabelGridView() = default;

void HVLabelGridView::initValues()
{
    _proposedRect = bounds();
}

void HVLabelGridView::awakeFromNib()
{
}

void HVLabelGridView::dispose()
{
    HVBackgroundView::dispose();
}

std::shared_ptr<HVModelDisplayItem> HVLabelGridView::itemWithIdentifier(const QString &)
{
    return nullptr;
}

void HVLabelGridView::removeAllItems()
{
}

void HVLabelGridView::addItem(const std::shared_ptr<HVModelDisplayItem> &)
{
}

QSize HVLabelGridView::sizeHint() const
{
    return QSize();
}

void HVLabelGridView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
}

QString HVLabelGridView::viewClassName() const
{
    return QStringLiteral("HVLabelGridView");
}
