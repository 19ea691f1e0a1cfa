#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ActivityStoreController;
class HVLabelGridView;
class MRModelController;
class QObject;

// The form rows that the diary's entry forms and the workout import window's item form share:
// the target diary with its "manage" entry, the route of a workout without positions, the
// equipment suggestions and the mood and weather popups. Each row is added to the grid and bound
// to the observable at the key path; labels and condition titles come through the caller's
// localizer, so every window keeps its own texts. Main thread only.
class DiaryFormRows
{
public:
    using Localizer = std::function<QString(const QString &key)>;

    // A relationship popup over the diaries (content "arrangedObjects", titles
    // "arrangedObjects.title"), its selected object bound at the key path, with an extra menu
    // entry that calls manage.
    static void addSportDiaryRow(HVLabelGridView *gridView, const QString &identifier, const Localizer &label,
                                 const platform::ObjectPtr &diaries, const platform::ObjectPtr &observable,
                                 const QString &keyPath, QObject *context, std::function<void()> manage);
    // A popup of the model's routes, shortest first, titled "name, distance"; no route is "none".
    static void addRouteRow(HVLabelGridView *gridView, const QString &identifier, const Localizer &label,
                            const std::shared_ptr<MRModelController> &model, const platform::ObjectPtr &observable,
                            const QString &keyPath);
    // A combo box suggesting the store's equipment titles, the most recently used first.
    static void addEquipmentRow(HVLabelGridView *gridView, const QString &identifier, const QString &labelString,
                                const std::shared_ptr<ActivityStoreController> &store,
                                const platform::ObjectPtr &observable, const QString &keyPath);
    // A popup with one entry per condition (the condition as value, its text as title); no
    // condition is "unknown".
    static void addConditionRow(HVLabelGridView *gridView, const QString &identifier, const QString &labelString,
                                const QStringList &conditions, const Localizer &label,
                                const platform::ObjectPtr &observable, const QString &keyPath);
};
