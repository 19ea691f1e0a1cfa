#pragma once

#include "UXLocalizer.h"

class QComboBox;
class QMenu;
class QWidget;

// Walks the texts of a widget through a localisation block.
namespace Localization {

// Localises the widget and its direct child widgets; deeper widgets are not visited.
void localizeWithLocalizationBlock(QWidget *view, const UXLocalizer::LocalizationBlock &block);
// Localises one widget, in this order: the menu of a button with a drop-down menu and the items
// of a combo box (as a menu walk); the text of a button; the text and placeholder of a line
// edit, the text of a label; the tool tip of every widget. The block's answers are set as given.
void localizeView(QWidget *view, const UXLocalizer::LocalizationBlock &block);
// Localises the item texts of a combo box, the pop-up button of Qt, as the items of a menu are:
// each titled item's text, and its tool tip (or the key "<title>ToolTip" when it has none) when
// the block knows it.
void localizeComboBox(QComboBox *box, const UXLocalizer::LocalizationBlock &block);
// The menu of a push or tool button that drops one down, or nullptr.
QMenu *dropDownMenu(QWidget *view);

} // namespace Localization
