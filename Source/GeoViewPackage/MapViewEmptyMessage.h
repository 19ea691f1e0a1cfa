#pragma once

#include "CGGeometry.h"

#include <QPointer>
#include <QWidget>

class MapView;

// The welcome panel over an empty editable document: built on the first draw that wants it and
// dropped as soon as the document has something to show, the user presses on the map or a
// caller switches it off.
class MapViewEmptyMessage
{
public:
    explicit MapViewEmptyMessage(MapView &view)
        : _view(view)
    {
    }
    MapViewEmptyMessage(const MapViewEmptyMessage &) = delete;
    MapViewEmptyMessage &operator=(const MapViewEmptyMessage &) = delete;

    bool shouldShowEmptyMessageView() const;
    void setShouldShowEmptyMessageView(bool show);
    // Builds or drops the panel to match shouldShowEmptyMessageView.
    void drawEmptyMessageView(const CGRect &dirtyRect);
    CGRect rectForEmptyMessageView() const;
    QWidget *emptyMessageView() const { return _emptyMessageView; }

private:
    MapView &_view;
    QPointer<QWidget> _emptyMessageView;
    bool _shouldShowEmptyMessageView = true;
};
