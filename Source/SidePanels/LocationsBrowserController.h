#pragma once

#include "MRPanelEditorController.h"

// The way-point browser: the network's way points as a searchable list.
class LocationsBrowserController : public MRPanelEditorController
{
};
