/*
 * Replaces the texts of a menu tree in place, using each current text as the key handed to the
 * block. The answers overwrite the keys, so a second walk would ask with texts that are already
 * localised. One entry point checks the block and passes on to the other, which calls itself for
 * each submenu.
 */
#include "Menu+Localization.h"

#include "HVDebug.h"

#include <QAction>
#include <QMenu>

namespace {

// QAction answers its text (without mnemonic markers and a trailing "...") as its tool tip
// when none was set; that stand-in counts as no tool tip.
bool hasOwnToolTip(const QAction *action)
{
    const QString toolTip = action->toolTip();
    if (toolTip.isEmpty())
        return false;
    QString shown = action->text();
    // A double ampersand is a literal one, so it is parked as U+0001 while the single mnemonic
    // markers are removed: "Cut && &Paste..." becomes "Cut & Paste".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\u0001"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\u0001"), QStringLiteral("&"));
    if (shown.endsWith(QStringLiteral("...")))
        shown.chop(3);
    return toolTip != shown;
}

} // namespace

namespace Localization {

void localizeWithLocalizationBlock(QMenu *menu, const UXLocalizer::LocalizationBlock &block)
{
    if (!HVEnsureNotNil(block))
        return;
    localizeRecursiveWithLocalizationBlock(menu, block);
}

void localizeRecursiveWithLocalizationBlock(QMenu *menu, const UXLocalizer::LocalizationBlock &block)
{
    if (!HVEnsureParameterNotNil(block) || !menu)
        return;
    const bool updating = menu->updatesEnabled();
    if (updating)
        menu->setUpdatesEnabled(false);

    menu->setTitle(block(menu->title()));
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        const QString title = item->text();
        if (!title.isEmpty()) {
            item->setText(block(title));
            const QString toolTipKey = hasOwnToolTip(item) ? item->toolTip() : title + QStringLiteral("ToolTip");
            const QString toolTip = block(toolTipKey);
            if (toolTip != toolTipKey)
                item->setToolTip(toolTip);
        }
        if (QMenu *submenu = item->menu())
            localizeRecursiveWithLocalizationBlock(submenu, block);
    }

    if (updating)
        menu->setUpdatesEnabled(true);
}

} // namespace Localization
