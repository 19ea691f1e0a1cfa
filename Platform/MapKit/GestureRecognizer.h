#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

// Recognises one gesture from the events of the view it is attached to, as an event filter, and
// calls its action at each change of state. Subclasses say which events make the gesture. The
// action may be replaced, so that a view takes over what the gesture does.
class GestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum class State { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
    using Action = std::function<void(GestureRecognizer *recognizer)>;

    explicit GestureRecognizer(QWidget *view);
    ~GestureRecognizer() override;

    // The name of the recogniser's kind; views find recognisers of a kind by it.
    virtual QString platformClassName() const;
    // Whether the recogniser is of that kind or of a kind derived from it.
    virtual bool isKindOfClassNamed(const QString &name) const;

    QWidget *view() const { return _view.data(); }
    State state() const { return _state; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    const Action &action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }

    // Where the gesture is now, in the coordinates of the view (null: the recogniser's view).
    QPointF locationInView(const QWidget *view) const;

    // Ends a recognised gesture as cancelled; a possible one fails.
    void cancel();

protected:
    // Sets the state and calls the action for began, changed, ended and cancelled; after ended,
    // cancelled and failed the recogniser is possible again.
    void setState(State state);
    void setLocation(QPointF locationInOwnView) { _location = locationInOwnView; }

private:
    QPointer<QWidget> _view;
    State _state = State::Possible;
    bool _enabled = true;
    Action _action;
    QPointF _location;
};

} // namespace platform
