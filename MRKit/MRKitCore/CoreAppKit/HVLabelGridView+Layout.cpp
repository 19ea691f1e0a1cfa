#include "HVLabelGridView.h"

#include <QTextDocument>

// The three layout passes of the form: fonts and control sizes, frames, and the tab loop.

void HVLabelGridView::updateControls()
{
}

void HVLabelGridView::updateLayout()
{
}

void HVLabelGridView::updateNextKeyView()
{
}
