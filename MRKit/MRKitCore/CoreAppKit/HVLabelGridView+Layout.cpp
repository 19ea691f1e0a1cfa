// The label grid's three layout passes: updateControls gives labels and controls the form's
// small fonts, updateLayout places every row's views from the top down and works out the area
// the rows need, updateNextKeyView links the controls into a tab loop.
//
// Frames are worked out in the grid's y-up space with doubles. Widgets take whole pixels only,
// so every view keeps the exact frame the layout gave it (layoutFrameOfView), and the later
// steps of a pass (the flexible rows) read that rather than the rounded geometry.

#include "HVLabelGridView.h"

#include "Control+MRKitAdditions.h"
#include "Font+UXFont.h"
#include "HVGeometry.h"
#include "String+HVPlattformOSString.h"

#include "Platform/AppKit/KeyViewLoop.h"
#include "Platform/AppKit/LevelIndicator.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/SegmentedControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HVLabelGridViewLayoutDetail {

// The exact frame the layout gave a view, with the pixel geometry it became, so that a view moved
// by someone else since is read from its geometry instead.
struct PlacedFrame
{
    CGRect frame;
    QRect geometry;
};

} // namespace HVLabelGridViewLayoutDetail

Q_DECLARE_METATYPE(HVLabelGridViewLayoutDetail::PlacedFrame)

namespace HVLabelGridViewLayoutDetail {

// The view property that keeps a view's placed frame.
constexpr const char *PlacedFrameProperty = "HVLabelGridViewPlacedFrame";

// The layout's own numbers.
constexpr double LabelFontSize = 11;
constexpr double HelpFontSize = 10;
constexpr double LabelAboveDrop = 8;
constexpr double AccessorySize = 20;
constexpr double HelpSpacing = 5;
constexpr double RatingMaxWidth = 93;
constexpr double RatingHeight = 19;
// A text row's text starts this far above the bottom of its row rectangle.
constexpr double TextRowBaseline = 11;
// An accessory of this row kind (no named kind) sits one point lower.
constexpr qint32 LoweredAccessoryType = 14;

QFont labelFont(double size)
{
    return UXFont::labelFontOfSize(size);
}

// The pixel rectangle of a y-up frame inside a view of the height: edges rounded one by one, so
// that views that meet stay meeting.
QRect pixelGeometry(const CGRect &frame, double height)
{
    const double left = std::round(frame.origin.x);
    const double right = std::round(frame.origin.x + frame.size.width);
    const double top = std::round(height - frame.origin.y - frame.size.height);
    const double bottom = std::round(height - frame.origin.y);
    return QRect(int(left), int(top), int(std::max(right - left, 0.0)), int(std::max(bottom - top, 0.0)));
}

void placeView(QWidget *view, const CGRect &frame, double gridHeight)
{
    if (!view)
        return;
    const QRect geometry = pixelGeometry(frame, gridHeight);
    view->setProperty(PlacedFrameProperty, QVariant::fromValue(PlacedFrame{frame, geometry}));
    view->setGeometry(geometry);
}

CGRect placedFrame(const QWidget *view, double gridHeight)
{
    if (!view)
        return CGRectZero;
    const QRect geometry = view->geometry();
    const QVariant stored = view->property(PlacedFrameProperty);
    if (stored.metaType() == QMetaType::fromType<PlacedFrame>()) {
        const auto placed = stored.value<PlacedFrame>();
        if (placed.geometry == geometry)
            return placed.frame;
    }
    return CGRectMake(geometry.x(), gridHeight - geometry.y() - geometry.height(), geometry.width(),
                      geometry.height());
}

// A rectangle moved down (towards smaller y) by the distance.
CGRect movedDown(CGRect rect, double distance)
{
    rect.origin.y -= distance;
    return rect;
}

// ---- The platform's kinds of controls, in Qt ----

bool isTextView(const QWidget *view)
{
    return qobject_cast<const QPlainTextEdit *>(view) || qobject_cast<const QTextEdit *>(view);
}

bool isEditableTextView(const QWidget *view)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(view))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(view))
        return !rich->isReadOnly();
    return false;
}

// Text fields: a label, a line edit, and an editable combo box (which is a text field with a
// list).
bool isTextField(const QWidget *view)
{
    if (qobject_cast<const QLabel *>(view) || qobject_cast<const QLineEdit *>(view))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(view);
    return combo && combo->isEditable();
}

bool isPopupButton(const QWidget *view)
{
    const auto *combo = qobject_cast<const QComboBox *>(view);
    return combo && !combo->isEditable();
}

QString textOfField(const QWidget *view)
{
    if (const auto *label = qobject_cast<const QLabel *>(view))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(view))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(view))
        return combo->currentText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(view))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(view))
        return rich->toPlainText();
    return {};
}

bool isEditableField(const QWidget *view)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(view))
        return !edit->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(view))
        return combo->isEditable();
    return false;
}

bool wrapsWords(const QWidget *view)
{
    return MRKitAdditions::lineBreakMode_env(view) == HVPlattformOSString::HVLineBreakByWordWrapping;
}

// What a text view adds around its text: its frame and its document's margin, on each side.
double textViewChrome(const QWidget *view)
{
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(view))
        return plain->frameWidth() + plain->document()->documentMargin();
    if (const auto *rich = qobject_cast<const QTextEdit *>(view))
        return rich->frameWidth() + rich->document()->documentMargin();
    return 0;
}

// The used rectangle of the text laid out in the scratch document at the width: the widest line
// and the height of all lines.
CGSize usedSize(QTextDocument &scratch, const QString &text, const QFont &font, double width)
{
    scratch.setDefaultFont(font);
    scratch.setTextWidth(std::max(width, 0.0));
    scratch.setPlainText(text);
    return {scratch.idealWidth(), scratch.size().height()};
}

// The used rectangle of a text view's own text at its width, with the view's chrome, so that
// the whole text shows inside the view.
CGSize usedSizeOfTextView(QTextDocument &scratch, const QWidget *view, double width)
{
    const double chrome = textViewChrome(view);
    const CGSize text = usedSize(scratch, textOfField(view), view->font(), width - 2 * chrome);
    return {text.width + 2 * chrome, text.height + 2 * chrome};
}

void setSmallControlSize(QWidget *control)
{
    control->setAttribute(Qt::WA_MacSmallSize);
    control->setAttribute(Qt::WA_MacNormalSize, false);
    control->setAttribute(Qt::WA_MacMiniSize, false);
}

void fitToContent(QWidget *view)
{
    view->resize(view->sizeHint().expandedTo(QSize(0, 0)));
}

} // namespace HVLabelGridViewLayoutDetail

QRectF HVLabelGridView::layoutFrameOfView(const QWidget *view) const
{
    return HVLabelGridViewLayoutDetail::placedFrame(view, height()).toQRectF();
}

void HVLabelGridView::updateControls()
{
    using namespace HVLabelGridViewLayoutDetail;
    const QFont smallFont = labelFont(LabelFontSize);
    const QFont helpFont = labelFont(HelpFontSize);
    for (const auto &row : _content) {
        if (!row)
            continue;
        const HVModelDisplayType type = row->contentViewType();
        if (QWidget *label = row->labelView()) {
            if (isTextField(label)) {
                label->setFont(smallFont);
                if (auto *field = qobject_cast<QLabel *>(label))
                    field->setTextInteractionFlags(Qt::NoTextInteraction);
                else if (auto *edit = qobject_cast<QLineEdit *>(label)) {
                    edit->setReadOnly(true);
                    edit->setFocusPolicy(Qt::NoFocus);
                }
            } else if (qobject_cast<QAbstractButton *>(label)) {
                setSmallControlSize(label);
                label->setFont(smallFont);
            }
            if (type == HVModelDisplayGroupHeaderType || type == HVModelDisplaySectionHeaderType) {
                label->setFont(UXFont::fontWithTrait(label->font(), UXFont::FontBoldTrait));
                if (auto *field = qobject_cast<QLabel *>(label))
                    field->setAlignment(Qt::AlignLeft | (field->alignment() & Qt::AlignVertical_Mask));
                else if (auto *edit = qobject_cast<QLineEdit *>(label))
                    edit->setAlignment(Qt::AlignLeft | (edit->alignment() & Qt::AlignVertical_Mask));
            }
        }
        // The title and the status keep the large fonts their rows were made with.
        QWidget *content = row->contentView();
        if (content && type != HVModelDisplayTitleType && type != HVModelDisplayStatusType) {
            if (isTextField(content) || isTextView(content)) {
                content->setFont(smallFont);
            } else if (auto *segmented = qobject_cast<platform::SegmentedControl *>(content)) {
                setSmallControlSize(segmented);
                segmented->setSegmentFont(smallFont);
            } else if (qobject_cast<QAbstractButton *>(content) || isPopupButton(content)) {
                setSmallControlSize(content);
                content->setFont(smallFont);
                if (auto *popup = qobject_cast<QComboBox *>(content))
                    popup->view()->setFont(smallFont);
            }
        }
        if (QWidget *help = row->helpView()) {
            help->setFont(helpFont);
            QPalette palette = help->palette();
            palette.setColor(QPalette::Text, Qt::darkGray);
            palette.setColor(QPalette::WindowText, Qt::darkGray);
            help->setPalette(palette);
        }
    }
}

void HVLabelGridView::updateLayout()
{
    using namespace HVLabelGridViewLayoutDetail;
    if (!_contentTextViewCell) {
        _contentTextViewCell = std::make_unique<QTextDocument>();
        // The used rectangle is the text's alone, as a text container measures it.
        _contentTextViewCell->setDocumentMargin(0);
    }
    QTextDocument &scratch = *_contentTextViewCell;
    const QFont smallFont = labelFont(LabelFontSize);
    const QFontMetricsF smallMetrics(smallFont);
    const double gridHeight = height();
    const CGRect bounds = CGRectMake(0, 0, width(), gridHeight);

    CGRect r = CGRectMake(bounds.origin.x, bounds.size.height - _rowHeight - _topMargin, bounds.size.width, _rowHeight);
    CGRect proposed = r;
    QSet<const HVLabelGridViewItem *> flexibleRows;

    // The label column widens for its longest label, up to three fifths of the grid: a label cut
    // at its start reads as another word ("wegungszeit:" for "Bewegungszeit:").
    double labelColumnWidth = _labelWidth >= 1 ? _labelWidth : _labelWidth * bounds.size.width;
    double widestLabel = 0;
    for (const auto &row : _content) {
        const QWidget *label = row ? row->labelView() : nullptr;
        const HVModelDisplayType type = row ? row->contentViewType() : HVModelDisplayInvalidType;
        if (!label || !isTextField(label) || row->labelAlignment() == HVLabelGridLayoutLabelAbove
            || type == HVModelDisplayGroupHeaderType || type == HVModelDisplaySectionHeaderType
            || type == HVModelDisplayTitleType || type == HVModelDisplayDescriptionType || type == HVModelDisplayStatusType)
            continue;
        // A label answers the width it draws its text in; a field, its text's.
        const auto *text = qobject_cast<const QLabel *>(label);
        widestLabel = std::max(widestLabel, text ? double(text->sizeHint().width())
                                                 : QFontMetricsF(label->font()).horizontalAdvance(textOfField(label)));
    }
    if (widestLabel > 0)
        labelColumnWidth = std::max(labelColumnWidth, std::min(std::ceil(widestLabel) + 2 * _sideMargin + 1, 0.6 * bounds.size.width));

    for (const auto &rowPointer : _content) {
        HVLabelGridViewItem *row = rowPointer.get();
        if (!row)
            continue;
        const HVModelDisplayType type = row->contentViewType();
        const qint32 alignment = row->labelAlignment();
        const QPointF offset = row->contentViewOffset();
        const double preferredHeight = row->contentViewSize().height();
        QWidget *label = row->labelView();
        QWidget *content = row->contentView();
        platform::Button *accessory = row->infoButton();
        const bool accessoryOn = accessory && accessory->isChecked();

        // Start of the row.
        r.origin.y -= row->topMargin();
        const double y0 = r.origin.y;
        const double columnWidth = labelColumnWidth;
        CGRect lb = CGRectMake(_sideMargin, y0, columnWidth - 2 * _sideMargin, r.size.height);
        CGRect ct = r;
        CGRect hp = CGRectMake(r.origin.x, 0, r.size.width, 0);

        // Label: a long text shows whole in its tool tip; a button sits at the column's right end.
        if (label && isTextField(label)) {
            const double textWidth = smallMetrics.horizontalAdvance(textOfField(label));
            if (textWidth > lb.size.width && label->toolTip().isEmpty())
                label->setToolTip(textOfField(label));
        } else if (qobject_cast<QAbstractButton *>(label)) {
            fitToContent(label);
            lb.origin.x = std::max(_sideMargin + lb.size.width - label->width(), 0.0);
            lb.size.width = label->width();
        }

        if (alignment == HVLabelGridLayoutLabelAbove) {
            lb.size.width = r.size.width;
            lb.origin.y = y0 - LabelAboveDrop;
            lb.origin.x = _sideMargin;
            r.origin.y -= LabelAboveDrop;
        }

        // Header decorations: a group header sits on a box 10 points deeper than its row, a
        // section header on a line 8 points below it.
        if (QWidget *adorner = row->adornerView()) {
            if (type == HVModelDisplayGroupHeaderType) {
                lb.size.width = r.size.width - 2 * _sideMargin;
                CGRect a = movedDown(r, 10);
                a.size.height = r.size.height + 10;
                lb.origin.y -= 5;
                ct.size.height += 10;
                placeView(adorner, a, gridHeight);
            } else if (type == HVModelDisplaySectionHeaderType) {
                lb.size.width = r.size.width - 2 * _sideMargin;
                CGRect a = movedDown(r, 8);
                lb.origin.y = a.origin.y + 1;
                ct.size.height += 8;
                a.size.height = 1.5;
                a.origin.x += _sideMargin;
                a.size.width -= 2 * _sideMargin;
                placeView(adorner, a, gridHeight);
            }
        }

        if (content) {
            double w = 0;
            double h = 0;
            // Width and x: full rows span between the side margins, the others take the content
            // column; an offset of minus infinity starts them at the side margin.
            if (type == HVModelDisplayDescriptionType || type == HVModelDisplayTableViewType ||
                type == HVModelDisplayTitleType || type == HVModelDisplayStatusType) {
                ct.origin.x = _sideMargin;
                ct.size.width = r.size.width - 2 * _sideMargin;
            } else {
                const double contentArea = r.size.width - labelColumnWidth;
                ct.size.width = std::min(r.size.width, contentArea - offset.x());
                ct.origin.x = std::max(offset.x() + lb.origin.x + lb.size.width, _sideMargin);
            }
            if (preferredHeight > 0)
                ct.size.height = preferredHeight;
            ct.origin.y += offset.y();
            placeView(content, ct, gridHeight);

            if (type == HVModelDisplayDescriptionType || type == HVModelDisplayTitleType ||
                type == HVModelDisplayStatusType) {
                // Text rows are as high as their text when they wrap, one row otherwise.
                const QString text = textOfField(content);
                const double textHeight =
                    text.isEmpty() ? 0
                                   : QFontMetricsF(content->font())
                                         .boundingRect(QRectF(0, 0, ct.size.width, std::numeric_limits<int>::max()),
                                                       Qt::TextWordWrap, text)
                                         .height();
                double textRowHeight = wrapsWords(content) ? std::max(preferredHeight, textHeight) : _rowHeight;
                textRowHeight += row->bottomMargin();
                ct.size.height = textRowHeight;
                ct = movedDown(ct, textRowHeight - TextRowBaseline);
                if (type == HVModelDisplayStatusType && preferredHeight > textHeight)
                    ct = movedDown(ct, (preferredHeight - textHeight) * 0.5);
            } else if (type == HVModelDisplayTableViewType) {
                ct.size.height = preferredHeight;
                ct = movedDown(ct, preferredHeight);
            } else if (isTextView(content)) {
                // The text's top sits at the label's top, moved by the offset.
                const CGSize used = usedSizeOfTextView(scratch, content, ct.size.width);
                ct.origin.y = offset.y() + lb.origin.y + lb.size.height - used.height;
                content->update();
                // A text view that shrank to its text would leave the user a sliver to type in:
                // one that takes input keeps its column (within the side margins when the row
                // spans the form below its label), and only shown text is as wide as it is.
                if (isEditableTextView(content))
                    w = alignment == HVLabelGridLayoutLabelAbove ? ct.size.width - 2 * _sideMargin : ct.size.width;
                else
                    w = used.width;
                h = used.height;
            } else if (auto *segmented = qobject_cast<platform::SegmentedControl *>(content)) {
                segmented->sizeToFit();
                const double d = segmented->height() - ct.size.height;
                ct.size.height += d;
                ct = movedDown(ct, d * 0.5);
            } else if (qobject_cast<platform::Matrix *>(content)) {
                fitToContent(content);
                const double d = content->height() - ct.size.height;
                ct.size.height += d;
                ct = movedDown(ct, d);
                ct.size.width = r.size.width - 2 * _sideMargin;
            } else if (isTextField(content)) {
                // A wrapping field is as high as its text at its width; others keep their frame.
                if (wrapsWords(content)) {
                    const CGSize used = usedSize(scratch, textOfField(content), smallFont, ct.size.width);
                    w = std::max(ct.size.width, used.width);
                    h = used.height;
                } else {
                    w = ct.size.width;
                    h = ct.size.height;
                }
                if (type == HVModelDisplayTextFieldType || type == HVModelDisplayComboBoxType) {
                    w = std::max(w, ct.size.width) - 4;
                    h += 6;
                    ct.origin.x += 2;
                }
                if (type == HVModelDisplayComboBoxType)
                    w += 6;
                h = std::max(h, preferredHeight);
                ct.origin.y = offset.y() + lb.origin.y + lb.size.height - h;
                if (isEditableField(content) && alignment == HVLabelGridLayoutLabelBeside)
                    lb.origin.y -= 3;
                if (alignment == HVLabelGridLayoutLabelAbove)
                    w -= 2 * _sideMargin;
            } else if (type == HVModelDisplayRatingType) {
                w = std::min(ct.size.width - 4, RatingMaxWidth);
                h = RatingHeight;
                ct.origin.x += 2;
                ct = movedDown(ct, 4);
                lb.origin.y -= 1;
            } else if (type == HVModelDisplayPopupMenuType || type == HVModelDisplayRelationshipType ||
                       isPopupButton(content)) {
                w = std::round(ct.size.width - 5);
                h = ct.size.height + 4;
                ct = movedDown(ct, 4);
                lb.origin.y -= 2;
            } else if (qobject_cast<platform::LevelIndicator *>(content)) {
                ct.origin.x += 2;
                ct = movedDown(ct, 2);
            }
            if (w > 0)
                ct.size.width = w;
            if (h > 0)
                ct.size.height = h;
        }

        // The accessory button sits at the right end of the row, centred on it.
        if (accessory) {
            CGRect a = CGRectByCenteringSizeInRect(CGSizeMake(AccessorySize, AccessorySize), r);
            a.origin.x = r.origin.x + r.size.width - AccessorySize - _sideMargin;
            if (type == HVModelDisplayTextFieldType)
                a.origin.y -= 2;
            else if (qint32(type) == LoweredAccessoryType)
                a.origin.y -= 1;
            placeView(accessory, a, gridHeight);
            ct.size.width -= AccessorySize;
        }

        // The help text shows under the row while its toggle is on.
        if (QWidget *help = row->helpView()) {
            if (!accessoryOn) {
                help->setParent(nullptr);
                hp.size.height = lb.size.height;
                hp.origin.y = y0;
            } else {
                if (help->parentWidget() != this) {
                    help->setParent(this);
                    help->show();
                }
                hp.origin.x += _sideMargin;
                hp.size.width -= 2 * _sideMargin;
                placeView(help, CGRectMake(hp.origin.x, y0, hp.size.width, lb.size.height), gridHeight);
                const CGSize used = usedSizeOfTextView(scratch, help, hp.size.width);
                hp.size.height = used.height;
                hp.origin.y = std::min(ct.origin.y, lb.origin.y) - used.height - HelpSpacing;
                help->update();
            }
        } else {
            hp.size.height = lb.size.height;
        }

        if (row->isVerticallyFlexible())
            flexibleRows.insert(row);

        placeView(label, lb, gridHeight);
        placeView(content, ct, gridHeight);
        if (QWidget *help = row->helpView(); help && accessoryOn)
            placeView(help, hp, gridHeight);

        // Advance; a spacer's height comes in through its bottom margin.
        double advance = 0;
        if (label || content) {
            advance = std::max(_rowHeight, lb.size.height);
            if (alignment == HVLabelGridLayoutLabelAbove)
                advance = std::max(advance, ct.size.height + 4) + advance;
            else
                advance = std::max(advance, ct.size.height);
        }
        if (accessoryOn)
            advance += hp.size.height + HelpSpacing;
        advance += row->bottomMargin();

        r.origin.y -= advance + _interlineSpacing;
        proposed = CGRectUnion(proposed, r);
    }
    const bool heightChanged = proposed.toQRectF().height() != _proposedRect.height();
    _proposedRect = proposed.toQRectF();
    // A scroll area holding the grid learns the rows' new height from the minimum size.
    if (heightChanged && clipView())
        updateGeometry();

    // Flexible rows share the free height below the rows; the rows under each move down by what
    // the ones above them grew.
    const double freeHeight = gridHeight - _topMargin - _bottomMargin - proposed.size.height;
    if (flexibleRows.isEmpty() || !(freeHeight > 0))
        return;
    const double share = freeHeight / double(flexibleRows.size());
    double runningOffset = 0;
    for (const auto &rowPointer : _content) {
        HVLabelGridViewItem *row = rowPointer.get();
        if (!row)
            continue;
        if (runningOffset != 0) {
            for (QWidget *view : {row->labelView(), row->contentView(), row->adornerView()}) {
                if (view)
                    placeView(view, movedDown(placedFrame(view, gridHeight), runningOffset), gridHeight);
            }
        }
        const qint32 alignment = row->labelAlignment();
        if (flexibleRows.contains(row) &&
            (alignment == HVLabelGridLayoutLabelAbove || alignment == HVLabelGridLayoutFullWidth)) {
            if (QWidget *content = row->contentView()) {
                CGRect grown = placedFrame(content, gridHeight);
                grown.size.height += share;
                grown.origin.y -= share;
                placeView(content, grown, gridHeight);
            }
            runningOffset += share;
        }
    }
}

void HVLabelGridView::updateNextKeyView()
{
    // From the bottom up, each control leads to the one below it; the lowest closes the loop to
    // the highest. A row without control is a gap: the control above it leads nowhere.
    QList<HVLabelGridViewItem *> taken;
    for (auto it = _content.crbegin(); it != _content.crend(); ++it) {
        HVLabelGridViewItem *row = it->get();
        if (!row)
            continue;
        const HVModelDisplayType type = row->contentViewType();
        if (type == HVModelDisplayInvalidType || type == HVModelDisplayGroupHeaderType ||
            type == HVModelDisplaySectionHeaderType)
            continue;
        if (!taken.isEmpty())
            platform::setNextKeyView(row->contentView(), taken.last()->contentView());
        taken.append(row);
    }
    if (taken.isEmpty())
        return;
    platform::setNextKeyView(taken.first()->contentView(), taken.last()->contentView());

    // Tab follows the links down the form; Qt's chain cannot close the loop without breaking the
    // window's own order, so the last control hands on to whatever follows the form.
    for (qsizetype i = taken.size() - 1; i > 0; --i) {
        QWidget *upper = taken[i]->contentView();
        QWidget *lower = taken[i - 1]->contentView();
        if (upper && lower && platform::nextKeyView(upper) == lower && upper->window() == lower->window())
            QWidget::setTabOrder(upper, lower);
    }
}
