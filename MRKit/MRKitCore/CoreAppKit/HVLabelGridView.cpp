/*
 * Runs a form view made of label-and-control rows: it keeps the row list, binds controls to model
 * key paths, and takes rows down again. A reload clears the old rows, lets the delegate add new
 * ones, parents their views to the grid, then runs the control, layout, tab-loop and scroll passes
 * in that order. Removed rows move to a second list and are disposed later through a delayed task,
 * or at once when the grid itself is disposed. Identifiers tie the setters and binding calls to a
 * row, so a row has to be added before it can be filled or bound. Size changes come back through
 * one relayout method that remembers the last size it handled.
 */
#include "HVLabelGridView.h"

#include "HVDebug.h"
#include "HVLabelGridViewDelegate.h"
#include "HVTaskQueue.h"
#include "MenuItem+HVKitAdditions.h"
#include "View+HVKitAdditions.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/KeyViewLoop.h"
#include "Platform/AppKit/Matrix.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

// A binding of this name is kept by the row object itself, not by the row's control; binding,
// unbinding and infoForRow() all branch on it.
const QString HVInfoURLStringBinding = QStringLiteral("infoURLString");
const QString HVInfoURLBinding = QStringLiteral("infoURL");
const QString HVModelDisplayNilSelectionLabel = QStringLiteral("HVModelDisplayNilSelectionLabel");

namespace HVLabelGridViewSupport {

bool ensure(bool condition, const char *expression, const hvdebug::CheckSite &site)
{
    // Nothing is reported when the condition holds. Otherwise the result of hvdebug::fail is
    // handed back, so a caller can check and leave in a single if statement.
    if (condition)
        return true;
    return hvdebug::fail(site, QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(expression)));
}

bool isMenuRow(const HVLabelGridViewItem &row)
{
    // For these two types the binding lives on the row, because the choice is spread over several
    // entries. Binding, unbinding and infoForRow() must agree on this test, or a binding would be
    // made in one place and looked for in another.
    return row.contentViewType() == HVModelDisplayPopupMenuType ||
           row.contentViewType() == HVModelDisplayRadioMenuType;
}

// Whether the control shows a value the way a text field's string or object value does.
bool takesStringValue(const QWidget *view)
{
    // The test is for a declared "text" property, inherited ones included. QLabel, QLineEdit and
    // buttons pass; QPlainTextEdit has "plainText" instead and fails, as does a null view.
    return view && view->metaObject()->indexOfProperty("text") >= 0 &&
           !qobject_cast<const QComboBox *>(view);
}

bool takesObjectValue(const QWidget *view)
{
    return view && platform::ControlBindings::exposedBindings(view).contains(platform::ValueBinding);
}

} // namespace HVLabelGridViewSupport

// The cast lets shared pointers and other types with an explicit bool conversion be used as the
// condition. The text is passed separately, so the report can word the check differently from the
// C++ expression.
#define HVGridEnsure(condition, text) \
    HVLabelGridViewSupport::ensure(static_cast<bool>(condition), text, HV_CHECK_SITE(false))

HVLabelGridView::HVLabelGridView(QWidget *parent) : HVBackgroundView(parent)
{
    initValues();
}

HVLabelGridView::HVLabelGridView(const QRectF &frame, QWidget *parent) : HVBackgroundView(frame, parent)
{
    initValues();
}

HVLabelGridView::~HVLabelGridView()
{
    // A grid destroyed without dispose still lets go of its models and of the pending disposal.
    if (!_gridDisposed)
        dispose();
}

void HVLabelGridView::initValues()
{
    _topMargin = 20;
    _bottomMargin = 0;
    _sideMargin = 20;
    _rowHeight = 14;
    _labelWidth = 0.4;
    _interlineSpacing = 5;
    _controlSize = 0;
    // Until a layout has worked out the real area, the proposed size starts from the current
    // bounds. A grid of 200 by 100 therefore proposes 200 by 120 with the margins set above.
    _proposedRect = bounds();
    _disposedGridViewItems.clear();
}

void HVLabelGridView::awakeFromNib()
{
    // The delegate has to be set by now: without one the reload leaves the grid empty until
    // reloadData() is called again.
    reloadData();
}

QString HVLabelGridView::viewClassName() const
{
    return QStringLiteral("HVLabelGridView");
}

QString HVLabelGridView::description() const
{
    QString text = HVBackgroundView::description();
    // Rows are listed from top to bottom, each on its own line and indented by a tab.
    for (const auto &row : _content)
        text += QStringLiteral("\n\t%1").arg(row->description());
    return text;
}

// ---- Rows ----

void HVLabelGridView::addRow(const std::shared_ptr<HVLabelGridViewItem> &item)
{
    HVGridEnsure(item, "item");
    // The null test is repeated apart from the check, so that the lines below never touch a null
    // row whatever the check returns.
    if (!item)
        return;
    HVGridEnsure(!item->identifier().isEmpty(), "item.identifier");
    // This check and the one before it report without stopping, so the row is still appended. With
    // a repeated identifier, lookups keep answering with the earlier row.
    HVGridEnsure(!rowWithIdentifier(item->identifier()), "[self rowWithIdentifier:item.identifier] == ((void *)0)");
    // A new list on every addition: whoever holds the old list keeps a stable copy.
    QList<std::shared_ptr<HVLabelGridViewItem>> content = _content;
    content.append(item);
    _content = std::move(content);
}

std::shared_ptr<HVLabelGridViewItem> HVLabelGridView::rowWithIdentifier(const QString &identifier) const
{
    // A linear search from the top with an exact, case-sensitive comparison; the first match wins.
    for (const auto &row : _content)
        if (row->identifier() == identifier)
            return row;
    return nullptr;
}

void HVLabelGridView::setFormatter(const std::shared_ptr<platform::Formatter> &formatter, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVGridEnsure(gridItem, "gridItem"))
        return;
    QWidget *view = gridItem->contentView();
    // Formatters and numbers need a control that exposes the value binding, whereas
    // setStringValue() needs one with a "text" property. A row without a content view fails both
    // tests.
    if (!HVGridEnsure(HVLabelGridViewSupport::takesObjectValue(view),
                      "[gridItem.contentView respondsToSelector:@selector(setFormatter:)]"))
        return;
    platform::ControlBindings::setFormatter(view, formatter);
}

void HVLabelGridView::setStringValue(const QString &string, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVGridEnsure(gridItem, "gridItem"))
        return;
    QWidget *view = gridItem->contentView();
    if (!HVGridEnsure(HVLabelGridViewSupport::takesStringValue(view),
                      "[gridItem.contentView respondsToSelector:@selector(setStringValue:)]"))
        return;
    // Setting the property by name serves labels, line edits and buttons alike, with no cast to
    // each class.
    view->setProperty("text", string);
}

void HVLabelGridView::setDoubleValue(double value, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVGridEnsure(gridItem, "gridItem"))
        return;
    QWidget *view = gridItem->contentView();
    if (!HVGridEnsure(HVLabelGridViewSupport::takesObjectValue(view),
                      "[gridItem.contentView respondsToSelector:@selector(setObjectValue:)]"))
        return;
    platform::ControlBindings::setObjectValue(view, QVariant(value));
}

void HVLabelGridView::setToolTip(const QString &toolTip, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVGridEnsure(gridItem, "gridItem"))
        return;
    // A row may have no label, for instance one made with a null label string; the tool tip is
    // then dropped without a report.
    if (QWidget *label = gridItem->labelView())
        label->setToolTip(toolTip);
}

// ---- Bindings ----

void HVLabelGridView::bindRowWithIdentifier(const QString &identifier, const QString &binding,
                                            const platform::ObjectPtr &observable, const QString &keyPath,
                                            const std::optional<QVariantMap> &options)
{
    // Each argument is checked (and reported) on its own, not only up to the first missing one.
    const bool haveIdentifier = HVGridEnsure(!identifier.isEmpty(), "identifier");
    const bool haveObservable = HVGridEnsure(observable, "observable");
    const bool haveKeyPath = HVGridEnsure(!keyPath.isEmpty(), "keyPath");
    const bool haveArguments = haveIdentifier && haveObservable && haveKeyPath;
    const auto gridItem = rowWithIdentifier(identifier);
    // The row lookup runs even when an argument is missing, so a single call can report several
    // problems. Nothing has been changed on the row up to this point.
    if (!HVGridEnsure(gridItem, "gridItem") || !haveArguments)
        return;
    // The two checks here report but do not stop the call. The names are kept in a set, so a
    // binding made twice is still recorded once.
    HVGridEnsure(gridItem->contentViewType() != HVModelDisplayInvalidType,
                 "gridItem.contentViewType != HVModelDisplayInvalidType");
    HVGridEnsure(!gridItem->bindings().contains(binding), "[gridItem.bindings containsObject:binding] == 0");

    if (binding == HVInfoURLStringBinding) {
        // The link button comes with the first value; later values reach the row through
        // its own "infoURLString" key.
        const QVariant current = observable->valueForKeyPath(keyPath);
        // The URL stays empty for a null value, a value that is not text, or empty text. setURL()
        // is called in those cases too.
        QUrl url;
        // A value that is no text counts as no address.
        if (!platform::isNilOrNull(current) &&
            HVGridEnsure(current.typeId() == QMetaType::QString, "[value isKindOfClass:[NSString class]]")) {
            const QString string = current.toString();
            // Strict parsing turns malformed text into an invalid URL instead of correcting it.
            if (!string.isEmpty())
                url = QUrl(string, QUrl::StrictMode);
        }
        setURL(url, identifier);
        gridItem->bind(binding, observable, keyPath, options);
    } else {
        // The row remembers the model object and key path for ordinary controls as well as menu
        // rows, although the binding itself goes to the row in one case and to the control in the
        // other.
        gridItem->setRepresentedObject(observable);
        gridItem->setValueBindingKeyPath(keyPath);
        if (HVLabelGridViewSupport::isMenuRow(*gridItem))
            gridItem->bind(binding, observable, keyPath, options);
        else if (QWidget *view = gridItem->contentView())
            platform::ControlBindings::bind(view, binding, observable, keyPath, options);
    }
    // unbindRowWithIdentifier() goes by this record, so a binding missing from it would stay
    // attached when the row is removed.
    gridItem->mutableBindings().insert(binding);
}

void HVLabelGridView::bindValueOfRowWithIdentifier(const QString &identifier, const platform::ObjectPtr &observable,
                                                   const QString &keyPath,
                                                   const std::optional<QVariantMap> &options)
{
    bindRowWithIdentifier(identifier, platform::ValueBinding, observable, keyPath, options);
}

void HVLabelGridView::unbindRowWithIdentifier(const QString &identifier)
{
    HVGridEnsure(!identifier.isEmpty(), "identifier");
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVGridEnsure(gridItem, "gridItem"))
        return;
    if (!gridItem->hasBindings())
        return;
    // The loop walks its own copy, since unbinding may change the row's set on the way. For the
    // same reason, membership is tested again before the row is asked to unbind.
    const QSet<QString> bindings = gridItem->bindings();
    for (const QString &binding : bindings) {
        if (binding == HVInfoURLStringBinding || HVLabelGridViewSupport::isMenuRow(*gridItem)) {
            if (gridItem->bindings().contains(binding))
                gridItem->unbind(binding);
        } else if (QWidget *view = gridItem->contentView()) {
            platform::ControlBindings::unbind(view, binding);
        }
    }
    // Bindings made on the control do not remove themselves from the row's record, so it is
    // emptied here. A second call then returns early at hasBindings().
    gridItem->setBindings({});
}

std::optional<QVariantMap> HVLabelGridView::infoForRow(const std::shared_ptr<HVLabelGridViewItem> &row,
                                                       const QString &binding) const
{
    // An empty result means there is no row, no control to ask, or no such binding on whichever of
    // the two holds it.
    if (!row)
        return std::nullopt;
    if (HVLabelGridViewSupport::isMenuRow(*row) || binding == HVInfoURLStringBinding)
        return row->infoForBinding(binding);
    if (QWidget *view = row->contentView())
        return platform::ControlBindings::infoForBinding(view, binding);
    return std::nullopt;
}

// ---- Popup menus ----

void HVLabelGridView::menuWillHighlightItem(QComboBox *menu, QAction *item)
{
    // Passing a null item resets the whole list: entries without a menu item are skipped, so none
    // can equal null and each gets its normal icon. The menu's opening and closing both use this.
    if (!menu)
        return;
    for (int index = 0; index < menu->count(); ++index) {
        auto *entry = menu->itemData(index, HVLabelGridViewMenuItemRole).value<QAction *>();
        if (!entry)
            continue;
        const QIcon hilite = HVKitAdditions::hiliteImage(entry);
        // The highlighted entry falls back to its normal icon when it has no highlight image, so
        // it does not go blank.
        menu->setItemIcon(index, entry == item && !hilite.isNull() ? hilite : entry->icon());
    }
}

bool HVLabelGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // The watched object is the popup's list view, which names its combo box in a property.
        // Objects without that property yield null and pass straight through. The event is handed
        // on to the base class in either case.
        auto *popup = qobject_cast<QComboBox *>(watched->property(HVLabelGridViewPopupProperty).value<QObject *>());
        if (popup && event->type() == QEvent::Show)
            menuWillOpen(popup);
        else if (popup)
            menuDidClose(popup);
    }
    return HVBackgroundView::eventFilter(watched, event);
}

void HVLabelGridView::menuWillOpen(QComboBox *menu)
{
    menuWillHighlightItem(menu, nullptr);
}

void HVLabelGridView::menuDidClose(QComboBox *menu)
{
    menuWillHighlightItem(menu, nullptr);
}

// ---- Data source and lifecycle ----

void HVLabelGridView::reloadData()
{
    if (_gridDisposed)
        return;
    setUpdatesEnabled(false);
    // This must be read before hide(), which would make it true every time. A grid that was hidden
    // before the reload stays hidden after it.
    const bool wasHidden = isHidden();
    hide();
    removeAllRows();
    if (_delegate)
        _delegate->configureModelDisplayDataSource(this);
    // The delegate has filled the row list through addRow() by now; the views get their parent
    // here, in one go, before any pass works on them.
    for (const auto &row : std::as_const(_content))
        addSubviewsOfRow(*row);
    // The order matters: fonts and control sizes are set before the layout measures text, and the
    // scroll alignment reads the area that the layout worked out.
    updateControls();
    updateLayout();
    updateNextKeyView();
    updateScrollViewAlignment();
    if (!wasHidden)
        show();
    setUpdatesEnabled(true);
    setNeedsDisplay();
}

void HVLabelGridView::addSubviewsOfRow(const HVLabelGridViewItem &row)
{
    // The cast gives all four entries the same pointer type, which the braced list needs. The help
    // view is not among them.
    for (QWidget *view : {row.adornerView(), row.labelView(), row.contentView(),
                          static_cast<QWidget *>(row.infoButton())}) {
        if (!view)
            continue;
        view->setParent(this);
        // Qt hides a widget when its parent changes, so each view has to be shown again.
        view->show();
    }
}

void HVLabelGridView::removeAllRows()
{
    QWidget *windowOfGrid = window();
    const auto clearFirstResponder = [windowOfGrid](QWidget *view) {
        if (view && windowOfGrid && (QApplication::focusWidget() == view || view->isAncestorOf(QApplication::focusWidget())))
            view->clearFocus();
    };
    // The loops use their own copy of the list, so they stay valid if the grid's list changes
    // while controls are being taken down.
    const QList<std::shared_ptr<HVLabelGridViewItem>> rows = _content;
    for (const auto &row : rows) {
        QWidget *contentView = row->contentView();
        clearFirstResponder(contentView);
        // Unbinding comes before the control is emptied further down; otherwise clearing its
        // entries could be taken for a user's choice and reach the model.
        unbindRowWithIdentifier(row->identifier());
        for (const QString &binding : row->bindings())
            HVGridEnsure(!infoForRow(row, binding).has_value(), "info == ((void *)0)");

        // The switch is bound on its own; its observation must not outlive the row.
        if (row->contentViewType() == HVModelDisplayOnOffSwitchType)
            unbindOnOffSwitch(*row);

        if (auto *combo = qobject_cast<QComboBox *>(contentView)) {
            // Signals are cut before clear(), which changes the current index and would otherwise
            // call handlers for a row that is going away.
            QObject::disconnect(combo, nullptr, nullptr, nullptr);
            for (int index = 0; index < combo->count(); ++index) {
                auto *entry = combo->itemData(index, HVLabelGridViewMenuItemRole).value<QAction *>();
                if (!entry)
                    continue;
                HVGridEnsure(qobject_cast<QAction *>(entry), "[menuItem isKindOfClass:[NSMenuItem class]]");
                QObject::disconnect(entry, nullptr, nullptr, nullptr);
            }
            combo->clear();
            combo->setEnabled(false);
        } else if (auto *matrix = qobject_cast<platform::Matrix *>(contentView)) {
            QObject::disconnect(matrix, nullptr, nullptr, nullptr);
            // The remaining rows move up after each removal, so removing index 0 until the count
            // reaches zero empties the matrix.
            while (matrix->numberOfRows() > 0)
                matrix->removeRow(0);
        }
        if (contentView) {
            // The key-view link, the tab chain and the focus go with the row.
            platform::setNextKeyView(contentView, nullptr);
            contentView->setFocusProxy(nullptr);
            clearFirstResponder(contentView);
        }
        // This list keeps the row alive once the content list is cleared. If a control's own
        // signal started the reload, the control is not torn down while its handler is still
        // running.
        _disposedGridViewItems.append(row);
        scheduleCollectDisposedGridViewItems();
    }
    // The rows keep their views until they are disposed; the grid lets go of them now.
    for (const auto &row : rows) {
        for (QWidget *view : {row->adornerView(), row->labelView(), row->contentView(), row->helpView(),
                              static_cast<QWidget *>(row->infoButton())}) {
            // Views that have meanwhile been given another parent are left where they are.
            // Detaching the rest first keeps them out of the removal of subviews that follows.
            if (view && view->parentWidget() == this)
                view->setParent(nullptr);
        }
    }
    HVKitViewAdditions::removeAllSubviews(this);
    _content.clear();
}

void HVLabelGridView::scheduleCollectDisposedGridViewItems()
{
    // One pending call per grid: each removal restarts the delay, so the rows go 3 seconds
    // after the last one. The face as target ends the call with the grid.
    const QString signature =
        QString::asprintf("%p_", static_cast<const void *>(face().get())) + QStringLiteral("collectDisposedGridViewItems");
    // The guarded pointer turns null when the grid is destroyed, so a late call does nothing.
    QPointer<HVLabelGridView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, face(), DisposeDelay, [weakSelf] {
        if (weakSelf)
            weakSelf->collectDisposedGridViewItems();
    });
}

void HVLabelGridView::collectDisposedGridViewItems()
{
    // The list is taken over and emptied before any row is disposed. Rows removed during these
    // calls land in a fresh list and wait for their own turn.
    const QList<std::shared_ptr<HVLabelGridViewItem>> rows = std::move(_disposedGridViewItems);
    _disposedGridViewItems.clear();
    for (const auto &row : rows)
        row->dispose();
}

void HVLabelGridView::dispose()
{
    if (_gridDisposed)
        return;
    // Pending edits are committed first, while the bindings that carry them to the model still
    // exist.
    commitEditing();
    removeAllRows();
    // Disposes the rows at once instead of waiting out the delay. The removal just before has
    // scheduled a delayed call, which is why the queue is told to drop this target afterwards.
    collectDisposedGridViewItems();
    HVTaskQueue::defaultMainQueue()->removeTarget(face().get());
    _delegate = nullptr;
    // From here on reloadData() does nothing, and neither a second dispose() nor the destructor
    // repeats the work.
    _gridDisposed = true;
    HVBackgroundView::dispose();
}

bool HVLabelGridView::commitEditing()
{
    platform::ControlBindings::commitEditing(this);
    return true;
}

std::shared_ptr<HVModelDisplayItem> HVLabelGridView::itemWithIdentifier(const QString &)
{
    hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("NOT YET IMPLEMENTED"));
    return nullptr;
}

void HVLabelGridView::removeAllItems()
{
    // The rows stay in place; removeAllRows() is the call that empties the grid.
    hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("NOT YET IMPLEMENTED"));
}

void HVLabelGridView::addItem(const std::shared_ptr<HVModelDisplayItem> &)
{
    // The item is not stored; rows enter the grid through addRow().
    hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("NOT YET IMPLEMENTED"));
}

// ---- Sizing ----

void HVLabelGridView::setFrame(const QRectF &frame)
{
    HVBackgroundView::setFrame(frame);
    relayoutForSize();
}

void HVLabelGridView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    relayoutForSize();
}

void HVLabelGridView::relayoutForSize()
{
    // A frame set in code and the resize Qt reports for it are one change.
    if (_laidOutSize == size())
        return;
    // Stored before the layout runs, so a nested resize event of the same size ends at the test
    // above instead of starting the work again.
    _laidOutSize = size();
    updateLayout();
    updateScrollViewAlignment();
}

QSizeF HVLabelGridView::proposedSize() const
{
    // The margins count in height alone: rows needing 300 by 100, with margins of 20 and 0,
    // propose 300 by 120.
    return QSizeF(_proposedRect.width(), _proposedRect.height() + _topMargin + _bottomMargin);
}

QSize HVLabelGridView::sizeHint() const
{
    const QSizeF size = proposedSize();
    return QSize(qRound(size.width()), qRound(size.height()));
}

QSize HVLabelGridView::minimumSizeHint() const
{
    // The row height becomes a lower limit just inside a scroll area. The width is left at 0
    // there, so the viewport may be narrower than the proposed width.
    if (!clipView())
        return HVBackgroundView::minimumSizeHint();
    return QSize(0, qRound(proposedSize().height()));
}

QWidget *HVLabelGridView::clipView() const
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    // A scroll area's document is a child of the viewport, so the scroll area is the grandparent.
    // The viewport comparison rules out other widgets that merely sit two levels below one.
    auto *scrollArea = qobject_cast<QScrollArea *>(parent->parentWidget());
    return scrollArea && scrollArea->viewport() == parent ? parent : nullptr;
}

void HVLabelGridView::sizeToFit()
{
    const QSizeF size = proposedSize();
    resize(qRound(size.width()), qRound(size.height()));
    if (QWidget *clip = clipView()) {
        // Inside a scroll area the width follows the viewport, while the height that fits the rows
        // is kept.
        resize(clip->width(), height());
        // The top of the rows: y-up, the grid's full height.
        if (auto *scrollArea = qobject_cast<QScrollArea *>(clip->parentWidget()))
            scrollArea->verticalScrollBar()->setValue(scrollArea->verticalScrollBar()->minimum());
    }
}

void HVLabelGridView::updateScrollViewAlignment()
{
    if (_duringUpdateScrollViewAlignment)
        return;
    QWidget *clip = clipView();
    if (!clip)
        return;
    // The resizes below trigger resizeEvent(), which lays the rows out for the new size and then
    // calls this method again. The flag ends that inner call, so the two do not recurse.
    _duringUpdateScrollViewAlignment = true;
    sizeToFit();
    // Short forms are stretched to fill the viewport: with 120 needed and a viewport of 300 the
    // grid becomes 300 high. With a viewport of 100 it stays at 120 and scrolls.
    if (clip->height() > height())
        resize(width(), clip->height());
    _duringUpdateScrollViewAlignment = false;
}
