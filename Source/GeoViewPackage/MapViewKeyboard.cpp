/*
 * Turns the view's key events into map actions, split between press and release. A press is
 * recorded, offered as a key equivalent, then treated as a modifier change or passed to keyDown,
 * which handles the space bar and Tab. Escape, Delete and the mode letters act on release, in
 * keyUp, and only if the press was recorded here. The set of held keys therefore links the two
 * halves, and the mode saved by a space-bar scroll waits in this object until it is taken back.
 */
#include "MapViewKeyboard.h"

#include "Event+HVKitAdditions.h"
#include "HVTraceLog.h"
#include "MapView.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>

using namespace HVKitAdditions;

namespace MapViewKeyboardFile {
constexpr int escapeCharacter = 27;
constexpr int deleteCharacter = 127;
constexpr int forwardDeleteCharacter = 0xF728;

// A key that only changes the modifiers: the view hears of it as a change of flags.
bool isModifierKey(int key)
{
    return key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Shift;
}
} // namespace MapViewKeyboardFile

using namespace MapViewKeyboardFile;

void MapViewKeyboard::keyPressEvent(QKeyEvent *event)
{
    // Recorded before the key equivalent is tried, so the release of a key handled that way still
    // counts as pressed here and reaches keyUp.
    if (!event->isAutoRepeat())
        _keysDownInView.insert(event->key());
    if (_view.performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    if (isModifierKey(event->key())) {
        _view.flagsChanged(event);
        event->accept();
        return;
    }
    keyDown(event);
    event->accept();
}

void MapViewKeyboard::keyReleaseEvent(QKeyEvent *event)
{
    // The key is removed before any of the returns below, so none of them leaves it recorded as
    // held. An auto-repeat release skips the removal because the key is still physically down.
    const bool pressedHere = event->isAutoRepeat() || _keysDownInView.remove(event->key());
    if (_view.isTrackingForScroll() && !event->isAutoRepeat()) {
        // The qualified call runs the base class's handler directly, bypassing an override in the
        // view.
        _view.GeoView::keyReleaseEvent(event);
        return;
    }
    if (isModifierKey(event->key())) {
        _view.flagsChanged(event);
        event->accept();
        return;
    }
    if (!pressedHere) {
        event->ignore();
        return;
    }
    keyUp(event);
    event->accept();
}

void MapViewKeyboard::keyDown(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space && _view.modeState().mainInteractionMode() != MapView::MVScrollMode
        && !_view.isTrackingForScroll()) {
        // The old mode must be saved before it is overwritten. The new one is written straight to
        // the field instead of through setInteractionMode, as this is a temporary scroll during
        // which a layout mode keeps its controller.
        _modeBeforeSpaceScroll = _view.modeState().mainInteractionMode();
        _view.modeState()._interactionMode = MapView::MVScrollMode;
        _view.trackForScroll(event);
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        insertTab(nullptr);
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        insertBackTab(nullptr);
        return;
    }
}

void MapViewKeyboard::keyUp(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    QWidget *responder = QApplication::focusWidget();
    if (responder && responder != &_view) {
        // A text field being edited keeps its keys.
        if (qobject_cast<QTextEdit *>(responder))
            return;
        // Focus in another kind of widget is only traced; the key goes on to act on the map.
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("responder"), QString::asprintf("%p", static_cast<void *>(responder)),
                         QString::fromLatin1(responder->metaObject()->className())));
    }
    const quint16 character = keyCodeIgnoringModifiers(event);
    if (character == HVEventNoCharacter)
        return;
    if (character == escapeCharacter) {
        _view.cancelOperation(nullptr);
        return;
    }
    if (character == deleteCharacter || character == forwardDeleteCharacter) {
        _view.deleteSelection();
        return;
    }
    // Escape and Delete are handled above this test and so work with modifiers held. A mode letter
    // needs all four released: Shift+S changes nothing.
    const quint64 held = HVKitAdditions::modifierFlags(event)
                         & (HVEventModifierFlagShift | HVEventModifierFlagControl | HVEventModifierFlagOption
                            | HVEventModifierFlagCommand);
    if (held != 0)
        return;
    // The first mode whose letter matches wins, so 'w' starts MVPlaceWaypointsMode. A new mode
    // needs both a place in this list and a letter in keycharForInteractionMode; without the
    // letter it would answer to '?'.
    for (const unsigned long mode : {MapView::MVSelectionMode, MapView::MVZoomMode, MapView::MVScrollMode,
                                     MapView::MVPlaceWaypointsMode, MapView::MVLayoutSectionMode}) {
        if (character == keycharForInteractionMode(mode).unicode()) {
            _view.modeState().setInteractionMode(mode);
            // Posted after the mode is set, so observers that ask the view find the state already
            // updated.
            platform::NotificationCenter::defaultCenter().post(MapView::DidChangeInteractionModeNotification,
                                                               static_cast<const void *>(&_view));
            return;
        }
    }
}

void MapViewKeyboard::deleteForward(QObject *)
{
    _view.deleteSelection();
}

void MapViewKeyboard::deleteBackward(QObject *)
{
    _view.deleteSelection();
}

// Tab moves the focus forward and Backtab backward; the sender is not used, which is why keyDown
// can pass null.
void MapViewKeyboard::insertTab(QObject *)
{
    _view.focusNextPrevChild(true);
}

void MapViewKeyboard::insertBackTab(QObject *)
{
    _view.focusNextPrevChild(false);
}

QChar MapViewKeyboard::keycharForInteractionMode(unsigned long mode)
{
    switch (mode) {
    case MapView::MVSelectionMode:
        return QLatin1Char('s');
    case MapView::MVScrollMode:
        return QLatin1Char('h');
    case MapView::MVZoomMode:
        return QLatin1Char('z');
    case MapView::MVPlaceWaypointsMode:
        return QLatin1Char('w');
    case MapView::MVLayoutSectionMode:
        return QLatin1Char('t');
    default:
        return QLatin1Char('?');
    }
}
