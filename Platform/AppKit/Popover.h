#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace platform {

class Popover;
class PopoverWindow;

// Told of a popover's appearance and of its closing, each once per showing.
class PopoverDelegate
{
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverDidShow(Popover *popover) { Q_UNUSED(popover); }
    virtual void popoverDidClose(Popover *popover) { Q_UNUSED(popover); }
};

// A small window that points at a rectangle of a view and shows a content widget. A transient
// (or semi-transient) popover is a Qt::Popup: a click outside it closes it, as does Escape. An
// application-defined popover stays until its owner closes it, and showing it does not make its
// window active: the keyboard stays with the window it points from.
//
// The delegate hears of the appearance on the next turn of the event loop after show (the window
// is placed and painted by then), and of the closing once, however it closed: by the user, by
// close(), or by the window being hidden by someone else. The content widget is borrowed: it is
// placed inside the popover's window while shown and handed back (without a parent, hidden) when
// the popover closes or goes away. Main thread only.
class Popover : public QObject
{
public:
    // The platform's behaviour values.
    enum Behavior : qint64 { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };
    // The edges of the rectangle, in the view's own coordinates (y grows downwards): MaxYEdge
    // puts the popover below the rectangle, MinYEdge above it.
    enum Edge : int { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    explicit Popover(QObject *parent = nullptr);
    ~Popover() override;

    QWidget *contentView() const { return _contentView.data(); }
    void setContentView(QWidget *view);
    PopoverDelegate *delegate() const { return _delegate; }
    void setDelegate(PopoverDelegate *delegate) { _delegate = delegate; }
    qint64 behavior() const { return _behavior; }
    void setBehavior(qint64 behavior) { _behavior = behavior; }

    // Shows the content next to the rectangle of the view on the preferred edge, or on the
    // opposite one where the screen has no room. A view outside any shown window shows nothing.
    // Showing again while shown moves the popover.
    void showRelativeToRect(const QRectF &rect, QWidget *view, Edge preferredEdge);
    // Closes a shown popover; the delegate hears of it. Nothing when it is not shown.
    void close();
    bool isShown() const { return _shown; }

    // The window of the popover; made on the first showing.
    QWidget *popoverWindow() const;
    // Where the popover last pointed: the rectangle in global coordinates, and the edge used.
    QRectF positioningRect() const { return _positioningRect; }
    Edge edge() const { return _edge; }

private:
    friend class PopoverWindow;
    void windowDidHide();
    void releaseContentView();
    void place(const QRectF &globalRect, Edge preferredEdge);

    QPointer<QWidget> _contentView;
    PopoverDelegate *_delegate = nullptr;
    qint64 _behavior = ApplicationDefined;
    QPointer<PopoverWindow> _window;
    bool _shown = false;
    // Counts showings, so that a late appearance report of an earlier showing is dropped.
    quint64 _showing = 0;
    QRectF _positioningRect;
    Edge _edge = MaxYEdge;
};

} // namespace platform
