/*
 * Gives the map view the identifier of its static mode.
 */
#include "MapViewStaticMode.h"

#include "MapView.h"

unsigned long MapViewStaticMode::identifier() const
{
    return MapView::MVStaticMode;
}
