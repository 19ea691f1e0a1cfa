#pragma once

#include <QChar>
#include <QSet>

#include <optional>
#include <utility>

class MapView;
class QKeyEvent;
class QObject;

// The map's keys: the mode letters, the space bar that holds the map for a scroll while it is
// down, Escape, Delete and Tab. The view owns this object and hands it the key events Qt gives
// the view; the modifier keys go on to the modes as changes of flags.
class MapViewKeyboard
{
public:
    explicit MapViewKeyboard(MapView &view)
        : _view(view)
    {
    }
    MapViewKeyboard(const MapViewKeyboard &) = delete;
    MapViewKeyboard &operator=(const MapViewKeyboard &) = delete;

    // The view's key press and release.
    void keyPressEvent(QKeyEvent *event);
    void keyReleaseEvent(QKeyEvent *event);
    // Keys held while the focus leaves are released elsewhere.
    void forgetKeysDown() { _keysDownInView.clear(); }
    void keyDown(QKeyEvent *event);
    void keyUp(QKeyEvent *event);
    void deleteForward(QObject *sender);
    void deleteBackward(QObject *sender);
    void insertTab(QObject *sender);
    void insertBackTab(QObject *sender);
    // The letter that switches to the mode, '?' for a mode without one.
    static QChar keycharForInteractionMode(unsigned long mode);
    // The main mode a space-bar scroll replaced, handed back once when the scroll ends.
    std::optional<unsigned long> takeModeBeforeSpaceScroll() { return std::exchange(_modeBeforeSpaceScroll, std::nullopt); }

private:
    MapView &_view;
    std::optional<unsigned long> _modeBeforeSpaceScroll;
    // The keys whose press reached the view. A key whose press went to a shortcut of the
    // window (Ctrl+Z of Undo) still has its release sent here, without the modifiers when they
    // were let go first: that release is no key of the map's own.
    QSet<int> _keysDownInView;
};
