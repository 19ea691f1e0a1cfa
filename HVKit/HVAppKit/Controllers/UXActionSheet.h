#pragma once

#include "UXActionSheetTextAttributes.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class HVPopoverController;
class QPainter;
class QPaintEvent;
class QPushButton;
class UXActionSheetDelegate;

namespace platform {
class ViewController;
}

// A short list of titled choices next to a point of a view: an optional bold title above a
// column of equally wide buttons, shown in a transient popover. The pressed button's index goes
// to the delegate; then the popover closes and the sheet disposes itself. Closed without a
// choice, the sheet tells the delegate actionSheetCancel before it disposes itself. A sheet is
// presented once. Its coordinates run top-down.
//
// The sheet does not own itself: whoever made it deletes it after its disposal. Main thread only.
class UXActionSheet : public QWidget
{
public:
    static constexpr qint64 NoButtonIndex = -1;
    // The platform's "no intrinsic metric".
    static constexpr double NoIntrinsicMetric = -1;
    // The platform's bezel style of the buttons (textured rounded).
    static constexpr int TexturedRoundedBezelStyle = 11;

    explicit UXActionSheet(const QRectF &frame = QRectF(), QWidget *parent = nullptr);
    // The other titles in order, then the cancel button, then the destructive button.
    UXActionSheet(const QString &title, UXActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                  const QString &destructiveButtonTitle, const QStringList &otherButtonTitles);
    ~UXActionSheet() override;

    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    UXActionSheetDelegate *delegate() const { return _delegate; }
    void setDelegate(UXActionSheetDelegate *delegate) { _delegate = delegate; }
    qint32 actionSheetStyle() const { return _actionSheetStyle; }
    void setActionSheetStyle(qint32 style) { _actionSheetStyle = style; }
    qint64 cancelButtonIndex() const { return _cancelButtonIndex; }
    void setCancelButtonIndex(qint64 index) { _cancelButtonIndex = index; }
    qint64 destructiveButtonIndex() const { return _destructiveButtonIndex; }
    void setDestructiveButtonIndex(qint64 index) { _destructiveButtonIndex = index; }

    // The new button's index; -1 (and no button) for a null title.
    qint64 addButtonWithTitle(const QString &title);
    // The index must be below numberOfButtons().
    QString buttonTitleAtIndex(qint64 index) const;
    qint64 numberOfButtons() const { return _buttons.size(); }
    QList<QPushButton *> buttons() const;
    // Made on first need and then kept, also when the title changes; null without a title.
    std::shared_ptr<UXActionSheetTextAttributes> titleAttributes() const;

    // At the centre of the view.
    void showInView(QWidget *view);
    void showFromToolbar(QWidget *view) { showInView(view); }
    // In a popover below the rectangle (the view's coordinates).
    void showFromRect(const QRectF &rect, QWidget *view, bool animated);
    // Bar button items do not exist on the desktop.
    void showFromBarButtonItem(QObject *item, bool animated)
    {
        Q_UNUSED(item);
        Q_UNUSED(animated);
    }

    // The target of every button.
    void performAction(QPushButton *sender);

    void updateLayout();
    // Without buttons, NoIntrinsicMetric in both directions.
    QSizeF intrinsicContentSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool isFlipped() const { return true; }
    void drawTitle(const QRectF &dirtyRect, QPainter &painter);

    // Gives up the popover controller, the buttons, the view controller and the delegate.
    void dispose();
    bool isDisposed() const { return _disposed; }
    HVPopoverController *popoverController() const { return _popoverController.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    UXActionSheetDelegate *_delegate = nullptr;
    qint32 _actionSheetStyle = -1;
    qint64 _cancelButtonIndex = NoButtonIndex;
    qint64 _destructiveButtonIndex = NoButtonIndex;
    QList<QPointer<QPushButton>> _buttons;
    bool _needsLayout = false;
    mutable std::shared_ptr<UXActionSheetTextAttributes> _titleAttributes;
    std::shared_ptr<HVPopoverController> _popoverController;
    QPointer<platform::ViewController> _viewController;
    bool _buttonChosen = false;
    bool _disposed = false;
};
