#pragma once

class QWidget;

namespace platform {
class Popover;
}

namespace HVKitAdditions {

// The popover's window; nullptr before its first showing.
QWidget *hv_popoverWindow(const platform::Popover *popover);

} // namespace HVKitAdditions
