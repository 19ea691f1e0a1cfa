/*
 * Stateless helpers that each add one row to a label grid and then bind it by its identifier to a
 * property of the edited object. The row has to exist before it can be bound, so the adding call
 * comes first throughout. A null grid makes a helper return without effect, while a missing model
 * or store still yields a row, only without choices from it.
 */
#include "DiaryFormRows.h"

#include "ASEquipment.h"
#include "ActivityStoreController.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVPopupButton.h"
#include "LocalizedDistanceFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ControlBindings.h"

#include <QAction>

#include <algorithm>

void DiaryFormRows::addSportDiaryRow(HVLabelGridView *gridView, const QString &identifier, const Localizer &label,
                                     const platform::ObjectPtr &diaries, const platform::ObjectPtr &observable,
                                     const QString &keyPath, QObject *context, std::function<void()> manage)
{
    if (!gridView)
        return;
    gridView->addRelationshipSelectionRowWithIdentifier(identifier, label(QStringLiteral("diary:")));
    // Objects and titles come from the same arranged list, so the title at index 2 belongs to the
    // object at index 2. Binding one of them to another list would label the diaries wrongly.
    gridView->bindRowWithIdentifier(identifier, QStringLiteral("content"), diaries, QStringLiteral("arrangedObjects"));
    gridView->bindRowWithIdentifier(identifier, QStringLiteral("contentValues"), diaries,
                                    QStringLiteral("arrangedObjects.title"));
    gridView->bindRowWithIdentifier(identifier, platform::SelectedObjectBinding, observable, keyPath);
    const auto row = gridView->rowWithIdentifier(identifier);
    // If the row's content is not a popup button, the row stays usable for choosing a diary but
    // gets no "manage" entry, and the callback is dropped.
    auto *popup = row ? qobject_cast<HVPopupButton *>(row->contentView()) : nullptr;
    if (!popup)
        return;
    // The popup is the action's parent, so the entry is deleted together with it.
    auto *item = new QAction(label(QStringLiteral("manageSportActivities")), popup);
    item->setToolTip(label(QStringLiteral("manageSportActivitiesToolTip")));
    // The context bounds the connection: once that object is destroyed, the callback is no longer
    // called. The test inside is needed because calling an empty std::function throws.
    QObject::connect(item, &QAction::triggered, context, [manage = std::move(manage)] {
        if (manage)
            manage();
    });
    popup->setAdditionalItem(item);
}

void DiaryFormRows::addRouteRow(HVLabelGridView *gridView, const QString &identifier, const Localizer &label,
                                const std::shared_ptr<MRModelController> &model, const platform::ObjectPtr &observable,
                                const QString &keyPath)
{
    if (!gridView)
        return;
    QList<QAction *> items;
    if (model) {
        // Sorting works on a local copy and leaves the model's order alone. Being stable, it keeps
        // routes of equal length in model order: distances 12, 5, 5 become 5, 5, 12 with the two
        // fives in their former sequence. Entries must not be null, as the comparison dereferences
        // them.
        auto routes = model->routes();
        std::stable_sort(routes.begin(), routes.end(), [](const auto &a, const auto &b) { return a->distance() < b->distance(); });
        for (const auto &route : routes) {
            // Both texts go into one arg call, which replaces the markers in a single pass; with
            // chained calls, a route name containing "%2" would itself be filled in.
            items << HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(
                QStringLiteral("%1, %2").arg(route->name(), LocalizedDistanceFormatter::stringForDouble(route->distance())),
                platform::toVariant(route));
        }
    }
    gridView->addPopupMenuRowWithIdentifier(identifier, label(QStringLiteral("route:")), items,
                                            {{HVModelDisplayNilSelectionLabel, label(QStringLiteral("none"))}});
    gridView->bindValueOfRowWithIdentifier(identifier, observable, keyPath);
}

void DiaryFormRows::addEquipmentRow(HVLabelGridView *gridView, const QString &identifier, const QString &labelString,
                                    const std::shared_ptr<ActivityStoreController> &store,
                                    const platform::ObjectPtr &observable, const QString &keyPath)
{
    if (!gridView)
        return;
    // The suggestions are a snapshot taken when the row is built, so equipment added to the store
    // later does not show up here. Without a store or a result the controller stays empty and the
    // row is still added.
    auto equipment = std::make_shared<platform::ArrayController>();
    if (const auto items = store ? store->allEquimpentItemsOrderedByUsageDateDescending() : std::nullopt) {
        platform::ObjectList objects;
        for (const auto &item : *items)
            objects.append(item);
        equipment->setContent(objects);
    }
    gridView->addComboBoxRowWithIdentifier(identifier, labelString, equipment, QStringLiteral("arrangedObjects.title"));
    gridView->bindValueOfRowWithIdentifier(identifier, observable, keyPath);
}

void DiaryFormRows::addConditionRow(HVLabelGridView *gridView, const QString &identifier, const QString &labelString,
                                    const QStringList &conditions, const Localizer &label,
                                    const platform::ObjectPtr &observable, const QString &keyPath)
{
    if (!gridView)
        return;
    // The untranslated condition is what gets stored, and only the title passes through the
    // localizer, so saved entries do not depend on the display language. Entries keep the order of
    // the given list.
    QList<QAction *> items;
    for (const QString &condition : conditions)
        items << HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(label(condition), condition);
    gridView->addPopupMenuRowWithIdentifier(identifier, labelString, items,
                                            {{HVModelDisplayNilSelectionLabel, label(QStringLiteral("unknown"))}});
    gridView->bindValueOfRowWithIdentifier(identifier, observable, keyPath);
}
