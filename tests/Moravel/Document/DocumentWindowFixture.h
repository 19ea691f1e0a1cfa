#pragma once

#include "Document/MRDocumentMessages.h"
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"

#include "SidePanelDoubles.h"

#include "ASActivity.h"
#include "GeoViewPackage/MapView.h"
#include "ManualClockScope.h"
#include "MRRouteCheckPoint.h"
#include "MRTrackController.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace documentwindowtest {

// A diary entry as the sources pane hands it over.
class DiaryActivity : public ASActivity
{
public:
    std::shared_ptr<MRWorkout> workout() const override { return nullptr; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return {}; }
    QString title() const override { return entryTitle; }
    QVariant distance() const override { return entryDistance; }
    QVariant duration() const override { return entryDuration; }

    QString entryTitle;
    QVariant entryDistance;
    QVariant entryDuration;
};

// The document with a sources pane whose browsers the tests fill.
class WindowDocument : public MyDocument
{
public:
    static std::shared_ptr<WindowDocument> make()
    {
        auto document = std::make_shared<WindowDocument>();
        document->init();
        document->sources = std::make_shared<sidepaneldoubles::SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }

    // The diary browser shows the activity; nullptr hides it.
    void setSelectedActivity(const std::shared_ptr<ASActivity> &activity)
    {
        sources->diaryBrowserDouble.activity = activity;
        sources->shown = activity ? sidepaneldoubles::SourceControllerDouble::Shown::Diary
                                  : sidepaneldoubles::SourceControllerDouble::Shown::None;
    }
    // The routes browser shows the check point selected.
    void setSelectedRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
    {
        sources->routesBrowserDouble.checkPoint = checkPoint;
        sources->shown = sidepaneldoubles::SourceControllerDouble::Shown::Routes;
    }

    std::shared_ptr<sidepaneldoubles::SourceControllerDouble> sources;
};

// A document window with its status line, the application's strings and images as the main
// bundle, and the test clock.
class DocumentWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("documentWindow"));
        window->resize(640, 120);
        auto *layout = new QVBoxLayout(window.get());
        layout->addStretch();
        auto *statusLine = new QWidget(window.get());
        auto *statusLayout = new QHBoxLayout(statusLine);
        statusLayout->setContentsMargins(6, 2, 6, 2);
        statusImage = new QLabel(statusLine);
        statusImage->setFixedSize(16, 16);
        statusText = new QLabel(statusLine);
        statusLayout->addWidget(statusImage);
        statusLayout->addWidget(statusText, 1);
        layout->addWidget(statusLine);
        document = WindowDocument::make();
        document->setDocumentWindow(window.get());
        document->messages().setStatusTextField(statusText);
        document->messages().setStatusImageView(statusImage);
    }

    void TearDown() override
    {
        document->dispose();
        document.reset();
        window.reset();
        platform::Bundle::setMainBundleName({});
    }

    bool showsIcon() const { return !statusImage->pixmap().isNull(); }

    // The track controller shows the active container's points, as its binding does.
    void showPoints()
    {
        const auto &points = document->map().arrangedRoutePointsForActiveRoute();
        document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
    }

    // Selects the points from..to (both included) in the track controller.
    void selectRange(qsizetype from, qsizetype to)
    {
        platform::IndexList indexes;
        for (qsizetype i = from; i <= to; ++i)
            indexes.append(i);
        ASSERT_TRUE(document->hiliteTrackController()->setSelectionIndexes(indexes));
    }

    ManualClockScope clock;
    std::unique_ptr<QWidget> window;
    QLabel *statusText = nullptr;
    QLabel *statusImage = nullptr;
    std::shared_ptr<WindowDocument> document;
};

} // namespace documentwindowtest
