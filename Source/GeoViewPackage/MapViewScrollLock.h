#pragma once

class MapView;

// Holds the map still while something else places it: each lock must be released once, and a
// drag of a way point or section holds the map too. Changing modes releases every lock.
class MapViewScrollLock
{
public:
    explicit MapViewScrollLock(MapView &view)
        : _view(view)
    {
    }
    MapViewScrollLock(const MapViewScrollLock &) = delete;
    MapViewScrollLock &operator=(const MapViewScrollLock &) = delete;

    // A release without a lock changes nothing.
    void setLockScroll(bool lock);
    bool isLockedScroll() const;
    void resetLockScroll() { _lockScroll = 0; }

private:
    MapView &_view;
    unsigned long _lockScroll = 0;
};
