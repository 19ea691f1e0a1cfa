/*
 * Gives null-tolerant access to a popover's window, which HVPopoverController records after each
 * showing.
 */
#include "Popover+HVKitAdditions.h"

#include "Platform/AppKit/Popover.h"

namespace HVKitAdditions {

QWidget *hv_popoverWindow(const platform::Popover *popover)
{
    return popover ? popover->popoverWindow() : nullptr;
}

} // namespace HVKitAdditions
