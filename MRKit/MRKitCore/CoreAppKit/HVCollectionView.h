#pragma once

#include "HVResponderView.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/AppKit/ViewController.h"

#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QVariantList>

#include <functional>
#include <memory>

class HVCollectionViewDelegate;
class HVCollectionViewItem;
class HVCollectionViewItemCell;
class HVKeyValueObserver;
class QMenu;

namespace platform {
class ViewController;
}

// A grid of item cells, one per represented object of its content, laid out left to right and
// top to bottom in cells of one size; put it in a scroll area (widget resizable) to scroll it.
// The content is set directly or bound ("content"), and its count is observable on the view's
// face ("content.@count"); "isFirstResponder" is observable too. Clicking a cell selects it and
// gives the view keyboard focus; the arrow keys move the selection.
//
// On top of the grid:
// - while the content is empty, a view given by the view controller is shown centred over the
//   collection view (in its superview), and removed as soon as content arrives;
// - the view controller's actions reach it while the view has keyboard focus: the view answers
//   every action the controller performs; an action registered by menu validation goes to the
//   controller, the view's own actions (duplicate:, delete:, deleteForward:, deleteBackward:)
//   hand themselves on to the controller when it performs them, and anything else does nothing;
// - cells know whether they are selected and whether the view has focus, and show the view's
//   context menu.
//
// The view controller is its delegate (HVCollectionViewDelegate for the informal operations,
// platform::Responder for actions). Main thread only; updates run through the main task queue.
class HVCollectionView : public HVResponderView,
                         public platform::Responder,
                         public platform::MenuItemValidation
{
    Q_OBJECT

public:
    using ItemFactory = std::function<HVCollectionViewItem *()>;

    explicit HVCollectionView(QWidget *parent = nullptr);
    ~HVCollectionView() override;

    // ---- Dispose protocol ----

    // Drops the forward set.
    void flush() override;
    void dispose() override;

    // ---- Content and items ----

    const QVariantList &content() const { return _content; }
    // Makes an item per object (the old items are disposed) and keeps the selection where it can.
    void setContent(const QVariantList &content);
    // The content is present and not empty.
    bool hasData() const { return !_content.isEmpty(); }
    const QList<HVCollectionViewItem *> &items() const { return _items; }
    HVCollectionViewItem *itemAtIndex(int index) const;

    // Makes the items; a plain item with a plain cell without one.
    void setItemPrototype(ItemFactory factory) { _itemFactory = std::move(factory); }
    // The size of every cell (the default 100 × 100).
    QSizeF itemSize() const { return _itemSize; }
    void setItemSize(const QSizeF &size);
    // The platform's new item for the object, told to the controller.
    virtual HVCollectionViewItem *newItemForRepresentedObject(const QVariant &object);

    // Single selection; -1 for none.
    int selectionIndex() const { return _selectionIndex; }
    void setSelectionIndex(int index);
    // A click on a cell: selects its item and takes the keyboard focus.
    void cellWasClicked(HVCollectionViewItemCell *cell, QMouseEvent *event);

    // Restyles the direct item cells while there is content.
    void reloadData();
    // Restyles every item cell below the view.
    void updateViewCells();

    // ---- Empty-content view ----

    void updateForContentChange();
    void delayedUpdateForEmptyState();
    void updateForEmptyState();
    void updateLayoutForEmptyState();
    QWidget *emptyContentView() const { return _emptyDataMessageView; }

    // ---- Focus ----

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void applyFirstResponderState(bool firstResponder);
    bool isFirstResponder() const { return _isFirstResponder; }

    // ---- View controller and actions ----

    platform::ViewController *viewController() const { return _viewController; }
    void setViewController(platform::ViewController *controller);
    void addForwardMethod(const QString &action);
    bool isForwardMethod(const QString &action) const { return _forwardMethods.contains(action); }

    bool respondsToAction(const QString &action) const override;
    // The action dispatch's call: see the class comment.
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction *item) override;

    // The view's own actions.
    void duplicate(QObject *sender);
    void deleteSelection(QObject *sender);
    void deleteForward(QObject *sender);
    void deleteBackward(QObject *sender);

    // Also the menu of every item cell below the view.
    void setMenu(QMenu *menu);

    QString title() const { return QStringLiteral("HVCollectionView"); }

    // ---- Keys ----

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

protected:
    void viewWillMoveToWindow(QWidget *window) override;
    virtual void viewWillMoveToSuperview();
    virtual void viewDidMoveToSuperview();

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    HVCollectionViewDelegate *collectionViewDelegate() const;
    bool controllerRespondsToAction(const QString &action) const;
    bool hasOwnAction(const QString &action) const;
    void performOwnAction(const QString &action, QObject *sender);
    void sendToController(const QString &action, QObject *sender);
    void disposeSelfObserver();
    void disposeItems();
    void layoutItems();
    int columnCount() const;

    QVariantList _content;
    QList<HVCollectionViewItem *> _items;
    ItemFactory _itemFactory;
    QSizeF _itemSize{100, 100};
    int _selectionIndex = -1;
    QPointer<QWidget> _emptyDataMessageView;
    bool _isFirstResponder = false;
    QSet<QString> _forwardMethods;
    std::shared_ptr<HVKeyValueObserver> _selfObserver;
    QPointer<platform::ViewController> _viewController;
};
