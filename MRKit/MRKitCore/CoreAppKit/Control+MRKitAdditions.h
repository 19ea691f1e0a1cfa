#pragma once

class QWidget;

// The line-break mode of a control, whatever keeps it. Qt controls have no cells: a control
// "answers" the mode when its class declares a Qt property "lineBreakMode" (the kit's text
// field does); for every other control the mode is kept where a cell would keep it, in the
// control's dynamic property of that name, and a label also wraps or not by it. Values are the
// platform's modes (HVPlattformOSString::HVLineBreakMode). Main thread only.
namespace MRKitAdditions {

// The control's own mode, else the kept one; a control that keeps none answers word wrapping
// for a wrapping label and clipping otherwise.
unsigned lineBreakMode_env(const QWidget *control);
void setLineBreakMode_env(QWidget *control, unsigned lineBreakMode);

} // namespace MRKitAdditions
