#include "MapViewDelegateMode.h"

#include "MapView.h"

unsigned long MapViewDelegateMode::identifier() const
{
    return MapView::MVDelegateMode;
}

bool MapViewDelegateMode::mouseUp(QMouseEvent *event)
{
    // The release ends what the press started also when the panel has gone meanwhile.
    view().deferredPress().deliverMouseUpToPanel(event);
    return true;
}

bool MapViewDelegateMode::canDeleteOwnStep() const
{
    return view().modeState().interactionModeDelegate() != nullptr;
}

bool MapViewDelegateMode::hilitesObjectClass(const QString &) const
{
    return view().modeState().hilitesModelElements();
}
