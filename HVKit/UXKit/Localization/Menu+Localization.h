#pragma once

#include "UXLocalizer.h"

class QMenu;

// Walks the texts of a menu tree through a localisation block.
namespace Localization {

// Localises the menu's title, each item's title and tool tip, and every submenu. An item
// without a title keeps title and tool tip (its submenu is still walked); an item without a
// tool tip asks the block for its former title followed by "ToolTip" and takes the answer only
// when it differs from that key. Repainting is held off during the walk.
void localizeWithLocalizationBlock(QMenu *menu, const UXLocalizer::LocalizationBlock &block);
void localizeRecursiveWithLocalizationBlock(QMenu *menu, const UXLocalizer::LocalizationBlock &block);

} // namespace Localization
