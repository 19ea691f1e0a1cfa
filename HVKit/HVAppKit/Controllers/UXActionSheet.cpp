/*
 * Shows a column of buttons under an optional title in a transient popover and tells a delegate
 * which button was clicked, or that the sheet closed without a choice. Buttons are collected
 * first; showing puts the sheet into a view controller, sizes it from title and buttons, lays it
 * out with constraints and passes it to an HVPopoverController. A click and an outside close both
 * end in the controller's close block, which disposes the sheet. Disposal is final: a disposed
 * sheet ignores further showings and clicks.
 */
#include "UXActionSheet.h"

#include "Font+UXFont.h"
#include "HVDebug.h"
#include "HVPopoverController.h"
#include "UXActionSheetDelegate.h"

#include "Platform/AppKit/ConstraintLayout.h"
#include "Platform/AppKit/LayoutConstraint.h"
#include "Platform/AppKit/ViewController.h"

#include <QFontMetricsF>
#include <QKeySequence>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace UXActionSheetDetail {

// Margins and spacing of the layout.
constexpr double kMargin = 4;
// The title wraps at this width and counts for no more than this in the sheet's width; a wider
// button can still widen the sheet.
constexpr double kTitleWidth = 200;
// The platform's small control size.
constexpr unsigned kSmallControlSize = 1;
const QChar kEscapeKeyEquivalent(27);

} // namespace UXActionSheetDetail

UXActionSheet::UXActionSheet(const QRectF &frame, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("actionSheet"));
    if (!frame.isNull())
        setGeometry(frame.toRect());
}

// Indices follow the order of adding: with two other titles, cancel gets 2 and destructive 3. A
// null title means no such button.
UXActionSheet::UXActionSheet(const QString &title, UXActionSheetDelegate *delegate,
                             const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                             const QStringList &otherButtonTitles)
    : UXActionSheet(QRectF())
{
    _title = title;
    _delegate = delegate;
    for (const QString &other : otherButtonTitles)
        addButtonWithTitle(other);
    if (!cancelButtonTitle.isNull()) {
        // Set before the button is added, because addButtonWithTitle() compares the new index with
        // it to give the cancel button its highlight and Escape key.
        _cancelButtonIndex = numberOfButtons();
        addButtonWithTitle(cancelButtonTitle);
    }
    if (!destructiveButtonTitle.isNull()) {
        _destructiveButtonIndex = numberOfButtons();
        addButtonWithTitle(destructiveButtonTitle);
    }
}

UXActionSheet::~UXActionSheet()
{
    dispose();
}

// The index is the number of buttons before the addition. It is also stored as the button's tag,
// which performAction() later reports to the delegate. A null title adds nothing and gives
// NoButtonIndex.
qint64 UXActionSheet::addButtonWithTitle(const QString &title)
{
    if (!HVEnsureNotNil(title))
        return NoButtonIndex;
    const qint64 index = numberOfButtons();
    auto *button = new QPushButton(title, this);
    button->setObjectName(QStringLiteral("actionSheetButton%1").arg(index));
    button->setProperty("bezelStyle", TexturedRoundedBezelStyle);
    button->setProperty("tag", index);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, this, [this, button] { performAction(button); });
    _buttons.append(button);
    if (index == _cancelButtonIndex) {
        // Drawn highlighted, and Escape presses it.
        button->setDefault(true);
        button->setShortcut(QKeySequence(Qt::Key_Escape));
        button->setProperty("keyEquivalent", QString(UXActionSheetDetail::kEscapeKeyEquivalent));
    }
    _needsLayout = true;
    return index;
}

// A null string for an index out of range or a button that no longer exists.
QString UXActionSheet::buttonTitleAtIndex(qint64 index) const
{
    if (index < 0 || index >= _buttons.size() || !_buttons.at(index))
        return QString();
    return _buttons.at(index)->text();
}

// Skips buttons that no longer exist, so a position in this list can differ from the button's
// index.
QList<QPushButton *> UXActionSheet::buttons() const
{
    QList<QPushButton *> list;
    for (const QPointer<QPushButton> &button : _buttons)
        if (button)
            list.append(button);
    return list;
}

// Measured at the first call and kept, so sizing, layout and drawing work with the same bounds.
// Null when the sheet has no title.
std::shared_ptr<UXActionSheetTextAttributes> UXActionSheet::titleAttributes() const
{
    if (_title.isNull())
        return nullptr;
    if (_titleAttributes)
        return _titleAttributes;
    auto attributes = std::make_shared<UXActionSheetTextAttributes>();
    attributes->setText(_title);
    UXActionSheetTextAttributes::Attributes drawing;
    drawing.font = UXFont::fontWithTrait(UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(UXActionSheetDetail::kSmallControlSize)),
                                         UXFont::FontBoldTrait);
    drawing.flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    attributes->setAttributes(drawing);
    // The height limit is far beyond any real title, so the text wraps at the title width and the
    // measured height is that of all its lines.
    const QRectF measured = QFontMetricsF(drawing.font).boundingRect(QRectF(0, 0, UXActionSheetDetail::kTitleWidth, 1e6), drawing.flags, _title);
    attributes->setBounds(QRectF(QPointF(0, 0), measured.size()));
    _titleAttributes = attributes;
    return _titleAttributes;
}

// Adds up title, buttons, gaps and margins to match what updateLayout() builds. With a title 120
// by 16 and two buttons 80 and 100 wide, 20 high, the width is 120 + 8 = 128 and the height 20 +
// 40 + 8 + 4 = 72.
QSizeF UXActionSheet::intrinsicContentSize() const
{
    const QList<QPushButton *> list = buttons();
    if (list.isEmpty())
        return QSizeF(NoIntrinsicMetric, NoIntrinsicMetric);
    double width = 0;
    double height = 0;
    if (const auto attributes = titleAttributes()) {
        width = attributes->bounds().width();
        height = attributes->bounds().height() + UXActionSheetDetail::kMargin;
    }
    // A single word too long to wrap can measure wider than the title width, hence the cap.
    width = std::min(width, UXActionSheetDetail::kTitleWidth);
    for (QPushButton *button : list) {
        const QSize intrinsic = button->sizeHint();
        height += std::max(0, intrinsic.height());
        width = std::max(width, double(intrinsic.width()));
    }
    width += 2 * UXActionSheetDetail::kMargin;
    height += 2 * UXActionSheetDetail::kMargin;
    height += UXActionSheetDetail::kMargin * double(list.size() - 1);
    return QSizeF(width, height);
}

QSize UXActionSheet::sizeHint() const
{
    const QSizeF size = intrinsicContentSize();
    // A negative width stands for a sheet without buttons, which has no size of its own; Qt's hint
    // is used then.
    if (size.width() < 0)
        return QWidget::sizeHint();
    // Rounded up, so that a fraction of a pixel does not cut off text.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize UXActionSheet::minimumSizeHint() const
{
    return sizeHint();
}

// Rebuilds the column from nothing: old constraints are released and children detached, then each
// button is attached again and tied to the sheet's sides and to the button above it.
void UXActionSheet::updateLayout()
{
    if (!_needsLayout)
        return;
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    platform::ConstraintLayout *layout = platform::ConstraintLayout::forWidget(this);
    if (!layout)
        return;
    const platform::LayoutConstraintList own = layout->constraints();
    LayoutConstraint::deactivateConstraints(own);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);

    const double hbm = UXActionSheetDetail::kMargin;
    const double vbm = UXActionSheetDetail::kMargin;
    const double btw = UXActionSheetDetail::kMargin;
    const auto attributes = titleAttributes();
    // Space above the first button. A title 16 high gives 16 + 4 + 4 = 24; without a title it is
    // the plain margin of 4.
    const double vtm = attributes ? double(float(attributes->bounds().height() + UXActionSheetDetail::kMargin + UXActionSheetDetail::kMargin)) : UXActionSheetDetail::kMargin;

    QPushButton *precedingView = nullptr;
    for (QPushButton *button : buttons()) {
        button->adjustSize();
        platform::setTranslatesAutoresizingMaskIntoConstraints(button, false);
        // The button must be back in the sheet before its constraints are activated, as they refer
        // to both. Changing the parent hides a widget, so it has to be shown again.
        button->setParent(this);
        button->show();
        // |-(hbm)-[button]-(hbm)-|
        platform::LayoutConstraintList constraints{
            LayoutConstraint::constraintWithItem(button, LayoutAttribute::Left, LayoutRelation::Equal, this,
                                                 LayoutAttribute::Left, 1, hbm),
            LayoutConstraint::constraintWithItem(button, LayoutAttribute::Right, LayoutRelation::Equal, this,
                                                 LayoutAttribute::Right, 1, -hbm),
        };
        if (!precedingView) {
            // V:|-(vtm)-[button]-(>=vbm)-|
            constraints.push_back(LayoutConstraint::constraintWithItem(button, LayoutAttribute::Top, LayoutRelation::Equal,
                                                                       this, LayoutAttribute::Top, 1, vtm));
            // An inequality, so the first button may end well above the sheet's bottom and leave
            // room for the buttons below it.
            constraints.push_back(LayoutConstraint::constraintWithItem(
                button, LayoutAttribute::Bottom, LayoutRelation::LessThanOrEqual, this, LayoutAttribute::Bottom, 1, -vbm));
        } else {
            // V:[precedingView]-(btw)-[button] and [precedingView(==button)]
            constraints.push_back(LayoutConstraint::constraintWithItem(
                button, LayoutAttribute::Top, LayoutRelation::Equal, precedingView, LayoutAttribute::Bottom, 1, btw));
            constraints.push_back(LayoutConstraint::constraintWithItem(
                precedingView, LayoutAttribute::Width, LayoutRelation::Equal, button, LayoutAttribute::Width, 1, 0));
        }
        LayoutConstraint::activateConstraints(constraints);
        precedingView = button;
    }
    layout->invalidate();
}

void UXActionSheet::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath path;
    path.addRoundedRect(bounds, 4, 4);
    // From top to bottom in the sheet's top-down coordinates.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1));
    gradient.setColorAt(1, QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1));
    painter.fillPath(path, gradient);
    drawTitle(QRectF(event->rect()), painter);
}

// Draws at the left margin, 2 from the top, within the measured bounds, so lines break as they did
// when the height was worked out. Skipped when the area to repaint does not touch the title.
void UXActionSheet::drawTitle(const QRectF &dirtyRect, QPainter &painter)
{
    const auto attributes = titleAttributes();
    if (!attributes)
        return;
    const QRectF titleRect(QPointF(UXActionSheetDetail::kMargin, 2), attributes->bounds().size());
    if (!titleRect.intersects(dirtyRect))
        return;
    painter.save();
    painter.setFont(attributes->attributes().font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(titleRect, attributes->attributes().flags, attributes->text());
    painter.restore();
}

// Points at a 1 by 1 rectangle at the view's centre: a view of 300 by 200 gives (150, 100). With a
// null view the popover controller shows nothing.
void UXActionSheet::showInView(QWidget *view)
{
    QPointF centre;
    if (view) {
        const QRectF bounds = view->rect();
        centre = QPointF(bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2);
    }
    showFromRect(QRectF(centre, QSizeF(1, 1)), view, true);
}

void UXActionSheet::showFromRect(const QRectF &rect, QWidget *view, bool animated)
{
    Q_UNUSED(animated);
    if (_disposed)
        return;
    if (!_viewController) {
        _viewController = new platform::ViewController;
        _viewController->setObjectName(QStringLiteral("actionSheetViewController"));
    }
    // The sheet becomes the view controller's view before the popover controller asks for the
    // content.
    _viewController->setView(this);
    const QSizeF size = intrinsicContentSize();
    // A sheet without buttons reports negative metrics, which are raised to 0 here.
    setGeometry(QRect(QPoint(0, 0), QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height())).toSize()));
    updateLayout();
    // Created at the first showing and reused after that; the rectangle is set again for each
    // showing.
    if (!_popoverController) {
        _popoverController = std::make_shared<HVPopoverController>(_viewController.data());
        _popoverController->setBehavior(platform::Popover::Transient);
        // The close block can outlive the sheet, so it holds a guarded pointer. It is tested again
        // after the delegate call, because the delegate may delete the sheet.
        QPointer<UXActionSheet> weakSelf(this);
        _popoverController->setDidCloseHandler([weakSelf] {
            if (!weakSelf)
                return;
            // Closed without a choice (a click outside): the delegate hears of the cancel, so
            // that whoever waits for an answer does not wait for good.
            if (!weakSelf->_buttonChosen && weakSelf->_delegate)
                weakSelf->_delegate->actionSheetCancel(weakSelf);
            if (weakSelf)
                weakSelf->dispose();
        });
    }
    _popoverController->setViewRect(CGRectMake(rect.x(), rect.y(), rect.width(), rect.height()));
    _popoverController->showRelativeToView(view, platform::Popover::MaxYEdge, nullptr);
}

void UXActionSheet::performAction(QPushButton *sender)
{
    if (_disposed || !sender)
        return;
    // Set before the delegate is told and the popover closes, so the close block does not report a
    // cancel as well.
    _buttonChosen = true;
    if (_delegate)
        _delegate->actionSheetClickedButtonAtIndex(this, sender->property("tag").toLongLong());
    // Closing runs the close handler, which disposes the sheet.
    if (_popoverController)
        _popoverController->dismissWithCompletionHandler(nullptr);
}

// Can be reached from a button's click, from the close block or from the destructor, so objects
// that may be in the middle of an event are deleted later rather than at once.
void UXActionSheet::dispose()
{
    if (_disposed)
        return;
    // Set first, because closing the popover can run the close block, which calls dispose() again.
    _disposed = true;
    // Moved to a local, so the member is already empty for nested calls while the controller is
    // still alive for its own disposal.
    if (auto controller = std::move(_popoverController)) {
        controller->setDidCloseHandler(nullptr);
        controller->dispose();
    }
    // The buttons may be telling of their click right now.
    for (const QPointer<QPushButton> &button : std::as_const(_buttons))
        if (button) {
            // Hidden at once, since the deletion waits for the event loop.
            button->hide();
            button->deleteLater();
        }
    _buttons.clear();
    if (_viewController) {
        platform::ViewController *viewController = _viewController;
        _viewController = nullptr;
        // Taken out of the view controller first; as its child, the sheet would be deleted along
        // with it.
        if (parentWidget() == viewController) {
            hide();
            setParent(nullptr);
        }
        viewController->deleteLater();
    }
    _delegate = nullptr;
}
