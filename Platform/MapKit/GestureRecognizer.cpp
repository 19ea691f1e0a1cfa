/*
 * Attaches to a widget as its event filter and child object, and moves a gesture through its
 * states. Every state change here goes through setState(), which stores the state, calls the
 * action and then returns a finished gesture to Possible.
 */
#include "Platform/MapKit/GestureRecognizer.h"

namespace platform {

GestureRecognizer::GestureRecognizer(QWidget *view)
    : QObject(view)
    , _view(view)
{
    if (view)
        view->installEventFilter(this);
}

GestureRecognizer::~GestureRecognizer() = default;

QString GestureRecognizer::platformClassName() const
{
    return QStringLiteral("NSGestureRecognizer");
}

bool GestureRecognizer::isKindOfClassNamed(const QString &name) const
{
    return name == QStringLiteral("NSGestureRecognizer") || name == platformClassName();
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    // Runs after the flag is stored, so an action called for the cancellation already sees the
    // recogniser disabled.
    if (!enabled)
        cancel();
}

QPointF GestureRecognizer::locationInView(const QWidget *view) const
{
    if (!view || view == _view || !_view)
        return _location;
    // The position is converted through the window of the recogniser's view, so the given view
    // must lie inside that same window.
    return view->mapFrom(_view->window(), _view->mapTo(_view->window(), _location));
}

void GestureRecognizer::cancel()
{
    if (_state == State::Began || _state == State::Changed)
        setState(State::Cancelled);
    else if (_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::setState(State state)
{
    _state = state;
    if (state != State::Possible && state != State::Failed && _action) {
        // The action may drop the recogniser; keep it until the call returns.
        QPointer<GestureRecognizer> guard(this);
        // The action may call setAction() while it runs; the copy keeps the running function
        // alive.
        Action action = _action;
        action(this);
        if (!guard)
            return;
    }
    // The reset waits until the action has returned, so that the action can still read Ended or
    // Cancelled from state().
    if (state == State::Ended || state == State::Cancelled || state == State::Failed)
        _state = State::Possible;
}

} // namespace platform
