#pragma once

#include "HVDisposing.h"
#include "HVKeyValueBindingAdditions.h"
#include "HVViewObjectFace.h"
#include "UXBaseView.h"

#include <QCursor>
#include <QMetaType>

#include <memory>
#include <optional>

class QMouseEvent;

namespace platform {
class KeyValueBindings;
class UndoManager;
} // namespace platform

// The base of the custom-drawn views that take keyboard focus and handle some of their bindings
// themselves (the graph view, the map editor's views, the zoom view, the workout graph).
//
// It always accepts focus and keeps a first-responder flag that subclasses read while drawing,
// redrawing on every change of focus; it acts on the click that activates its window; it shows a
// document cursor over its whole visible area; and it hosts the kit's binding mix-in: a binding
// whose name the view gives a context for (contextForBinding()) is kept in the view's own table
// and observed with that context, every other binding is the platform's, set on the view's keys
// through its face. The view follows the dispose protocol: its owner unbinds what it bound and
// sends dispose() before letting it go. Main thread only.
class HVResponderView : public UXBaseView, public HVDisposing, public HVKeyValueBindingAdditions,
                        protected HVViewObjectFace::Owner
{
    Q_OBJECT

public:
    explicit HVResponderView(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates.
    explicit HVResponderView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVResponderView() override;

    // ---- Dispose protocol ----

    // Subclasses drop caches here.
    void flush() override {}
    // The owner sends it once the view is set up; subclasses start their work here.
    void awake() override;
    // Ends the view's notifications, delayed calls, queued tasks and undo actions. Bindings stay:
    // the owner unbinds them first.
    void dispose() override;
    bool isDisposed() const override { return HVDisposing::isDisposed(); }

    // The view's platform object: observed for its keys, bound to, and the target of its tasks.
    const std::shared_ptr<HVViewObjectFace> &face() const { return _face; }
    // The undo manager whose actions for the view its dispose removes; none in the base.
    virtual platform::UndoManager *undoManager() const { return nullptr; }

    // ---- Focus and mouse ----

    virtual bool acceptsFirstResponder() const { return true; }
    // The click that activates the window also acts on the view.
    virtual bool acceptsFirstMouse(QMouseEvent *event) const;
    // Both set the flag, redraw the whole view and accept, also when the flag does not change.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }

    // ---- Cursor ----

    // A cursor equal to the one set changes nothing; another one is kept and shown from now on.
    void setDocumentCursor(const QCursor &cursor);
    const std::optional<QCursor> &documentCursor() const { return _cursor; }
    // Shows the document cursor over the whole visible view; without one, the view has none of
    // its own.
    virtual void resetCursorRects();

    // ---- Scrolling ----

    // The scroll area around the view, otherwise the view itself; a subclass may answer none.
    virtual QWidget *enclosingScrollView() const;

    // ---- Bindings ----

    HVBindingInfoContainer *bindingInfoContainer() override;
    // The view's own record, else the platform's.
    std::optional<QVariantMap> infoForBinding(const QString &binding) override;
    // The value type of a binding: the type of the key it sets. Subclasses give the types of the
    // bindings they handle themselves.
    virtual QMetaType valueClassForBinding(const QString &binding) const;
    // The view's own binding when contextForBinding() names one, else the platform's; either way
    // the view is redrawn.
    virtual void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                      const std::optional<QVariantMap> &options = std::nullopt);
    void unbind(const QString &binding) override;

    // ---- Keys ----

    // The view's keys, as its face answers them: its Qt properties. A key the view does not have
    // is reported and answers nil; subclasses add keys of their own.
    virtual QVariant valueForKey(const QString &key) const;
    virtual void setValueForKey(const QVariant &value, const QString &key);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    QVariant valueForViewKey(const QString &key) const override { return valueForKey(key); }
    void setValueForViewKey(const QVariant &value, const QString &key) override { setValueForKey(value, key); }
    bool isViewDisposed() const override { return isDisposed(); }
    QString viewClassName() const override;

private:
    void setupResponderView();
    // Ends the observations of the view's own bindings and drops their table.
    void dropBindingInfoContainer();

    bool _firstResponder = false;
    std::optional<QCursor> _cursor;
    std::optional<HVBindingInfoContainer> _bindingInfoContainer;
    std::shared_ptr<HVViewObjectFace> _face;
    std::unique_ptr<platform::KeyValueBindings> _platformBindings;
};
