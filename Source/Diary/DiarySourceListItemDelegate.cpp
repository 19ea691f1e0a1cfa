/*
 * Paints the rows of the source list and sets their height. Group rows are drawn entirely here as
 * small bold headings; other rows go to the standard delegate, with room cut off at the right for
 * a rounded number badge when the model gives one.
 */
#include "DiarySourceListItemDelegate.h"

#include "DiarySourceListModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace diarywindow {

void SourceListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant badge = index.data(SourceListModel::BadgeRole);
    if (index.data(SourceListModel::GroupRole).toBool()) {
        painter->save();
        QFont font = option.font;
        font.setBold(true);
        // Scales with the list's font: 20 points become 17.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::WindowText));
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignBottom,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    // The option is const, so a copy is narrowed to keep the row's text clear of the badge.
    QStyleOptionViewItem rest = option;
    QRect badgeRect;
    QString badgeText;
    if (badge.isValid()) {
        // Any valid value makes a badge, so a count of 0 is drawn as "0".
        badgeText = QString::number(badge.toLongLong());
        const int width = option.fontMetrics.horizontalAdvance(badgeText) + 12;
        const int height = std::min(option.rect.height() - 6, option.fontMetrics.height() + 2);
        // With a right edge of 199 and a text 14 wide, the badge is 26 wide and starts at 167, and
        // the row's own content ends at 163.
        badgeRect = QRect(option.rect.right() - width - 6, option.rect.center().y() - height / 2, width, height);
        rest.rect.setRight(badgeRect.left() - 4);
    }
    QStyledItemDelegate::paint(painter, rest, index);
    if (badgeText.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    QPainterPath path;
    path.addRoundedRect(badgeRect, badgeRect.height() / 2.0, badgeRect.height() / 2.0);
    // On a selected row the fill and the number swap to the highlight colours, so the badge stands
    // out from the selection.
    painter->fillPath(path, selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(QPalette::Disabled, QPalette::WindowText));
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base));
    painter->drawText(badgeRect, Qt::AlignCenter, badgeText);
    painter->restore();
}

QSize SourceListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant height = index.data(Qt::SizeHintRole);
    // Without a height from the model, the standard size stands.
    if (height.isValid())
        size.setHeight(height.toSize().height());
    return size;
}

} // namespace diarywindow
