/*
 * Defines the destructor here, where the layout and style classes are included.
 */
#include "HVMessageInfoView.h"

#include "HVViewLayout.h"
#include "HVViewStyle.h"

HVMessageInfoView::~HVMessageInfoView() = default;
