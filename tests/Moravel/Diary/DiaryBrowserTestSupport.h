#pragma once

#include "ActivityStoreTestSupport.h"
#include "Document/MRDocumentMap.h"
#include "ASActivity.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryBrowserFilter.h"
#include "Document/DocumentMessagesDouble.h"
#include "Document/SidePanelDoubles.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "SidePanels/SidePanelTestSupport.h"

#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The diary browser panel of a route document, over an activity store of its own in a temporary
// SQLite file, on the test clock.
namespace diarybrowsertest {

// A date from its UTC text ("2024-05-15T10:00:00"); the tests run in UTC.
inline platform::Date dateAt(const QString &text)
{
    return platform::Date::fromDateTime(QDateTime::fromString(text, Qt::ISODate));
}

// A workout of one sample a minute, 180 m apart, eastwards from the coordinate when it has
// positions, without positions otherwise.
inline std::shared_ptr<MRWorkout> trackedWorkout(platform::Date start, int minutes, bool withPositions)
{
    auto workout = MRWorkout::workout();
    MRTrack::TrackPoints points;
    for (int minute = 0; minute <= minutes; ++minute) {
        auto point = MRWorkoutPoint::workoutPoint();
        point->setTime(start.timeIntervalSinceReferenceDate() + minute * 60.0);
        point->setDistance(minute * 180.0);
        if (withPositions) {
            point->setLatitude(47.30);
            point->setLongitude(8.50 + minute * 0.0024);
        }
        points.append(point);
    }
    workout->setWorkoutPoints(points);
    workout->setStartTime(start.timeIntervalSinceReferenceDate());
    return workout;
}

// The route document with assistance messages recorded instead of shown.
class BrowserDocument : public sidepaneltest::PanelDocument
{
public:
    static std::shared_ptr<BrowserDocument> make()
    {
        auto document = std::make_shared<BrowserDocument>();
        document->init();
        return document;
    }
    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAssistanceMessage = [this](const QString &key) { assistanceMessages << key; };
        recording->onAssistanceMessageWithOption = [this](const QString &key, bool) { assistanceMessages << key; };
        return recording;
    }

    QStringList assistanceMessages;
};

class DiaryBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::UserDefaults::standard().removeObjectForKey(DiaryBrowserController::FilterPredicateDefaultsKey);
        ASSERT_TRUE(dir.isValid());
        context = activitytest::openActivityStore(dir.filePath(QStringLiteral("ActivityStore.sqlite")));
        ASSERT_TRUE(context);
        store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
        diary = store->activeSportDiary();
        ASSERT_TRUE(diary);
        diary->setKind(3);
        diary->setValueForKey(QStringLiteral("Running"), QStringLiteral("title"));
        diary->setValueForKey(QStringLiteral("diary-running"), QStringLiteral("identifier"));
        store->setActiveSportDiary(diary);
        setNow(dateAt(QStringLiteral("2024-05-15T10:00:00")));
        stack->log = &stackLog;
        document->panelHost().setPaneController(stack);
        map.resize(400, 300);
        document->setMapView(&map);
    }

    void TearDown() override
    {
        if (panel && !panel->isClosed())
            panel->close();
        panel.reset();
        DiaryWindowController::setSharedInstance(nullptr);
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        platform::UserDefaults::standard().removeObjectForKey(DiaryBrowserController::FilterPredicateDefaultsKey);
        platform::Bundle::setMainBundleName({});
    }

    void setNow(platform::Date date)
    {
        clock.clock->setWallNanoseconds(
            std::int64_t((date.timeIntervalSinceReferenceDate() + platform::Date::referenceDateSince1970) * 1e9));
    }

    // Ends the store's event, moves the clock on and lets the main task queue run what is due.
    void advance(double seconds)
    {
        context->processPendingChanges();
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    std::shared_ptr<ASActivity> entry(const QString &date, const std::shared_ptr<ASSportDiary> &in = nullptr)
    {
        return store->addActivityToDiary(in ? in : diary, dateAt(date));
    }

    // The panel as the sources pane opens it.
    void openPanel()
    {
        panel = MRPanelEditorController::paneControllerWithDelegate<DiaryBrowserController>(document.get());
        panel->setStoreController(store);
        panel->open(nullptr);
        advance(0);
    }

    QList<std::shared_ptr<ASActivity>> listed() const
    {
        QList<std::shared_ptr<ASActivity>> activities;
        for (const auto &object : panel->activitiesArrayController()->arrangedObjects())
            activities << std::dynamic_pointer_cast<ASActivity>(object);
        return activities;
    }

    void select(const QList<std::shared_ptr<ASActivity>> &activities)
    {
        platform::ObjectList objects;
        for (const auto &activity : activities)
            objects << activity;
        panel->activitiesArrayController()->setSelectedObjects(objects);
    }

    // Applies the filters as the editor's Apply does.
    void applyFilters(const QVariantMap &filters)
    {
        panel->openFilterPredicatePane(nullptr);
        DiaryBrowserFilter *pane = panel->filterPredicatePane();
        ASSERT_TRUE(pane);
        for (auto it = filters.begin(); it != filters.end(); ++it)
            pane->workFilterPredicateCollection()->setObjectForKey(it.value(), it.key());
        pane->apply(nullptr);
    }

    ManualClockScope clock;
    QTemporaryDir dir;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ActivityStoreController> store;
    std::shared_ptr<ASSportDiary> diary;
    MapView map;
    std::shared_ptr<sidepaneldoubles::PaneStackDouble> stack = std::make_shared<sidepaneldoubles::PaneStackDouble>();
    QStringList stackLog;
    std::shared_ptr<BrowserDocument> document = BrowserDocument::make();
    std::shared_ptr<DiaryBrowserController> panel;
};

// The radio matrix of a filter row; nullptr when the form has no such row.
inline platform::Matrix *radioRow(DiaryBrowserFilter *pane, const QString &identifier)
{
    const auto row = pane && pane->filterGridView() ? pane->filterGridView()->rowWithIdentifier(identifier) : nullptr;
    return row ? qobject_cast<platform::Matrix *>(row->contentView()) : nullptr;
}

// The titles of a radio row's cells, top down.
inline QStringList radioTitles(platform::Matrix *matrix)
{
    QStringList titles;
    if (matrix) {
        for (QAbstractButton *cell : matrix->cells())
            titles << cell->text();
    }
    return titles;
}

// The titles of the cells that are on.
inline QStringList radioSelection(platform::Matrix *matrix)
{
    QStringList titles;
    if (matrix) {
        for (QAbstractButton *cell : matrix->cells()) {
            if (cell->isChecked())
                titles << cell->text();
        }
    }
    return titles;
}

// Clicks the cell of the title, as the user does.
inline bool clickRadio(platform::Matrix *matrix, const QString &title)
{
    if (!matrix)
        return false;
    for (QAbstractButton *cell : matrix->cells()) {
        if (cell->text() == title) {
            cell->click();
            return true;
        }
    }
    return false;
}

} // namespace diarybrowsertest
