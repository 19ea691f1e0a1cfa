/*
 * Exercises the ways data gets into a document: chosen files, files by type, device sync,
 * converted elements, kept data and the pasteboard. ImportDocument replaces the message and
 * network parts with recording ones, so alerts, usage counts, refused way points and errors land
 * in lists. The fixture installs a panel factory and a sources pane as doubles, and tests then
 * look at which pane was made and what it was given. reset() renews the document and its doubles
 * for each row of a table, while the clock, the folder and the window stay. Several settings are
 * process-wide and have to be cleared again.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "SidePanelDoubles.h"

#include "ASActivity.h"
#include "TNDocumentImportCoordinator.h"
#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "MRKitLocalizer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "TestSupport.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace MyDocumentImportTestsFile {

using namespace sidepaneldoubles;
using Shown = SourceControllerDouble::Shown;

// The document with its alerts, assistance messages, usage counts and presented errors recorded
// instead of shown.
class ImportDocument : public MyDocument
{
public:
    // Built in two steps, because virtual calls made from a base constructor would not reach the
    // overrides below. By the time init() runs, the object is complete and owned by a shared
    // pointer.
    static std::shared_ptr<ImportDocument> make()
    {
        auto document = std::make_shared<ImportDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The callback holds a plain pointer to the document, so the message part must not outlive
        // the document that receives it.
        recording->onAssistanceMessage = [this](const QString &key) { assistance.append(key); };
        return recording;
    }
    // Keeps errors in order of arrival, one entry per call, which lets a test tell a single
    // combined error from several. Nothing is shown.
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return false;
    }

    // Filled in place of opening the files, so tests see the paths at the point where the document
    // hands them on.
    QStringList importedFiles;
    QStringList categories;
    QStringList alerts;
    // The counts of refused way points the user was told of.
    QList<qsizetype> refusedWayPoints;
    QStringList assistance;
    QList<platform::Error> errors;

protected:
    // The network part, recording into the document what it would count, show and hand on.
    class RecordingModel : public MRRouteDocumentModel
    {
    public:
        // The document is passed on to the base class and kept a second time under its concrete
        // type, since the lists are members of ImportDocument.
        explicit RecordingModel(ImportDocument &document)
            : MRRouteDocumentModel(document)
            , _recorder(document)
        {
        }

        void addUsageCountForCategory(const QString &category) override { _recorder.categories.append(category); }
        void runAlertForKey(const QString &key) override { _recorder.alerts.append(key); }
        // A count of 0 is dropped, so an empty list means that the user was told nothing, and each
        // entry stands for one message with its number.
        void reportRefusedWayPoints(qsizetype count) override
        {
            if (count > 0)
                _recorder.refusedWayPoints.append(count);
        }
        // Files handed on to the document controller.
        using MRRouteDocumentModel::importFiles;
        // Naming the base method in the using line keeps its other overloads visible, which this
        // override would otherwise hide. Answering true tells the caller that the files were
        // taken, though nothing is opened.
        bool importFiles(const QList<QString> &paths) override
        {
            _recorder.importedFiles.append(paths);
            return true;
        }

    private:
        ImportDocument &_recorder;
    };

    // Puts the recording model in the place of the ordinary one. The document gets ownership, and
    // the model refers back to it.
    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<RecordingModel>(*this); }
};

// Latitude comes first here, the order of the attributes in the GPX texts below. Starting from the
// zero point gives the remaining fields defined values.
GeoPoint geoPoint(double lat, double lon)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lat = lat;
    point.lon = lon;
    return point;
}

// A way point of a scanned picture: inside the picture, nowhere on the earth. It goes into the
// model as a read document's way points do, before anything asked whether the network has
// coordinates.
void addUncalibratedWayPoint(const std::shared_ptr<MRModelController> &model)
{
    // Latitude 120 and longitude 250 lie beyond 90 and 180, so the point has a place in the
    // picture through x and y but none on the earth.
    GeoPoint onAPicture = HVZeroGeoPoint;
    onAPicture.x = 10;
    onAPicture.y = 10;
    onAPicture.lat = 120;
    onAPicture.lon = 250;
    const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(onAPicture);
    // Sets the content directly, past the import that would check coordinates and without marking
    // the document edited. It replaces the way points already there, so it belongs on an empty
    // network. Linking the point to the model and observing it are then done by hand.
    model->wayPointsController()->setContent(platform::ObjectList{wayPoint});
    wayPoint->setModelController(model);
    model->observeWayPoint(wayPoint);
}

// An entry with no workout, diary or date. Tests use it as a token that the diary knows or shows,
// and look at its identity alone.
class DiaryEntry : public ASActivity
{
public:
    std::shared_ptr<MRWorkout> workout() const override { return nullptr; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return {}; }
};

// Leaves the gpx element open; each text built on it adds its own closing tag. It has to stand
// above those texts, because constants in one source file are initialised from top to bottom.
const QByteArray GPXHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
// A track with two timed points one minute apart. It could be a workout or a way to follow, so
// importing it raises a question.
const QByteArray TrackGPX = GPXHead
                            + "<trk><name>Run</name><trkseg>"
                              "<trkpt lat=\"47.3\" lon=\"8.5\"><time>2024-05-18T07:00:00Z</time></trkpt>"
                              "<trkpt lat=\"47.301\" lon=\"8.5\"><time>2024-05-18T07:01:00Z</time></trkpt>"
                              "</trkseg></trk></gpx>\n";
// A route without times. It raises the same question as a track.
const QByteArray RouteGPX = GPXHead
                            + "<rte><name>Tour</name><rtept lat=\"47.3\" lon=\"8.5\"/><rtept lat=\"47.301\" "
                              "lon=\"8.5\"/></rte></gpx>\n";
// A single named way point and no line, which can go into the network without asking. Tests
// recognise it by the name "Hut".
const QByteArray WayPointGPX = GPXHead + "<wpt lat=\"47.3\" lon=\"8.5\"><name>Hut</name></wpt></gpx>\n";
const QByteArray TCXHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrainingCenterDatabase>";
// An activity whose track point has a position, which sends it to the course pane.
const QByteArray ActivityTCX = TCXHead
                               + "<Activities><Activity Sport=\"Running\"><Lap><Track><Trackpoint><Position>"
                                 "<LatitudeDegrees>47.3</LatitudeDegrees><LongitudeDegrees>8.5</LongitudeDegrees>"
                                 "</Position></Trackpoint></Track></Lap></Activity></Activities>"
                                 "</TrainingCenterDatabase>\n";
// The same activity with a heart rate but no position. There is no course to show, so it goes to
// the pane that merges workouts.
const QByteArray IndoorTCX = TCXHead
                             + "<Activities><Activity Sport=\"Running\"><Lap><Track><Trackpoint>"
                               "<HeartRateBpm><Value>140</Value></HeartRateBpm></Trackpoint></Track></Lap>"
                               "</Activity></Activities></TrainingCenterDatabase>\n";
// A course without activities; it is accepted for the same pane as an activity with positions.
const QByteArray CourseTCX = TCXHead + "<Courses><Course><Name>Loop</Name></Course></Courses></TrainingCenterDatabase>\n";

// A document window with its pane stack, a sources pane whose browsers the tests choose, the
// panels made by the test factory, and files in a temporary folder.
class MyDocumentImportTest : public ::testing::Test
{
protected:
    // The factory is installed before the document is made, so that panels come from the double
    // from the beginning. The panes are attached once the document has its window.
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        MRSidePanelFactory::setFactory(factory);
        document = ImportDocument::make();
        document->setDocumentWindow(&window);
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        document->panelHost().setSourceController(sources);
    }

    void TearDown() override
    {
        // The preview route goes while the document still works; disposing comes next, and
        // releasing the last pointer held here after that.
        document->map().setPreviewRoute(nullptr);
        document->dispose();
        document.reset();
        // The factory, the diary window and the bundle name are shared by the whole process and
        // would otherwise reach into the next test.
        MRSidePanelFactory::setFactory(nullptr);
        DiaryWindowController::setSharedInstance(nullptr);
        platform::Bundle::setMainBundleName({});
    }

    // A new document, panels and sources with the browser shown.
    void reset(Shown shown)
    {
        // The new doubles are made between the two calls: the old document must be gone before
        // they are replaced, and SetUp() installs whatever the members hold. The clock, the folder
        // and the window are kept, so files written earlier still exist.
        TearDown();
        factory = std::make_shared<PanelFactoryDouble>();
        sources = std::make_shared<SourceControllerDouble>();
        SetUp();
        sources->shown = shown;
    }

    // Writing a name a second time replaces the old content. The file is closed when the function
    // returns, so the importer reads the complete text.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Counts instead of searching, so a way point entered twice shows up as 2 where a plain search
    // would be satisfied.
    qsizetype wayPointsNamed(const QString &name) const
    {
        qsizetype count = 0;
        for (const auto &wayPoint : document->modelController()->wayPoints())
            count += wayPoint->name() == name ? 1 : 0;
        return count;
    }

    // Moves the manual clock and then runs what has become due, such as an alert that shows itself
    // after a short delay.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // Declared first and therefore destroyed last: the document, declared at the end, goes while
    // the manual clock and the window are still there.
    ManualClockScope clock;
    QTemporaryDir folder;
    QWidget window;
    std::shared_ptr<PanelFactoryDouble> factory = std::make_shared<PanelFactoryDouble>();
    std::shared_ptr<SourceControllerDouble> sources = std::make_shared<SourceControllerDouble>();
    std::shared_ptr<ImportDocument> document;
};

// ---- Files ----

TEST_F(MyDocumentImportTest, TheImportSheetOffersTheExchangeTypesAndHandsOnTheChosenFiles)
{
    const QString path = writeFile(QStringLiteral("places.gpx"), WayPointGPX);
    document->model().importFromFile(nullptr);
    // The sheet is a child of the document window and is found by its object name.
    auto *panel = window.findChild<QFileDialog *>(QStringLiteral("importOpenPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // Only the end of the filter is compared, because a title precedes the list of extensions.
    // With no filter at all, value(0) is an empty text and the check fails instead of crashing.
    EXPECT_TRUE(panel->nameFilters().value(0).endsWith(
        QStringLiteral("(*.gpx *.tcx *.kml *.hst *.hrm *.gtc *.fit *.pwx *.xml *.fitlog)")));
    const auto *message = panel->findChild<QLabel *>(QStringLiteral("importOpenPanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().endsWith(QStringLiteral("TrainingPeaks PWX files, SportTracks fitlog.")));

    panel->setDirectory(folder.path());
    panel->selectFile(path);
    // Called by name because accept() is not public in QFileDialog. It takes the same path as the
    // dialog's own button.
    QMetaObject::invokeMethod(panel, "accept");

    EXPECT_EQ(document->importedFiles, QStringList{path});
    // The dialog is deleted later by the event loop. It has to be gone here, since the window is
    // kept over the reset and the second half looks for any file dialog in it.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return !window.findChild<QFileDialog *>(); }));

    // A network without coordinates cannot place the files: no sheet, the user is told.
    reset(Shown::None);
    addUncalibratedWayPoint(document->modelController());
    document->model().importFromFile(nullptr);
    EXPECT_EQ(window.findChild<QFileDialog *>(), nullptr);
    EXPECT_EQ(document->assistance, QStringList{QStringLiteral("needsCalibratedMap")});
}

// ---- Files by type ----

TEST_F(MyDocumentImportTest, EachFileTypeGoesWhereItsContentBelongsWhicheverBrowserShows)
{
    // The places a file can end up in. A row names one of them, and the checks below also make
    // sure that the others stayed unused.
    enum class Goes { Question, Network, WorkoutCoursePane, WorkoutMergePane, RouteCoursePane };
    struct Case
    {
        const char *file;
        QByteArray content;
        const QString &type;
        Goes goes;
        QStringList categories;
    };
    const QString fg = QStringLiteral("FG");
    const QString ft = QStringLiteral("FT");
    // Ten files with three browsers each make thirty imports. The categories are the usage counts
    // expected; the generic XML workout file is expected to count none.
    const Case cases[] = {
        {"track.gpx", TrackGPX, MRGPXDocumentType, Goes::Question, {fg}},
        {"route.gpx", RouteGPX, MRGPXDocumentType, Goes::Question, {fg}},
        {"places.gpx", WayPointGPX, MRGPXDocumentType, Goes::Network, {fg}},
        {"run.tcx", ActivityTCX, MRGarminHistoryDocumentType, Goes::WorkoutCoursePane, {ft}},
        {"treadmill.tcx", IndoorTCX, MRGarminHistoryDocumentType, Goes::WorkoutMergePane, {ft}},
        {"course.tcx", CourseTCX, MRGarminHistoryDocumentType, Goes::WorkoutCoursePane, {ft}},
        {"tour.kml", "<kml/>", MRKMLDocumentType, Goes::RouteCoursePane, {QStringLiteral("FK")}},
        {"ride.fit", "FIT", MRGarminFITDocumentType, Goes::WorkoutCoursePane, {QStringLiteral("FI")}},
        {"ride.pwx", "<pwx/>", MRTrainingPeaksDocumentType, Goes::WorkoutCoursePane, {QStringLiteral("FX")}},
        {"log.xml", "<log/>", MRGenericXMLWorkoutDocumentType, Goes::WorkoutCoursePane, {}},
    };
    // The browser shown must make no difference for files, in contrast to converted elements,
    // where it decides.
    const std::pair<Shown, const char *> browsers[] = {
        {Shown::Diary, "diary"}, {Shown::Routes, "routes"}, {Shown::None, "neither"}};
    for (const Case &c : cases) {
        for (const auto &[shown, browser] : browsers) {
            SCOPED_TRACE(QStringLiteral("%1 with %2").arg(QString::fromLatin1(c.file), QString::fromLatin1(browser)).toStdString());
            // A fresh document and factory in each pass, so no pane, question or way point from an
            // earlier import can satisfy a check.
            reset(shown);
            const QString path = writeFile(QString::fromLatin1(c.file), c.content);
            platform::Error error;

            EXPECT_TRUE(document->model().performImportFile(path, c.type, &error));

            EXPECT_TRUE(error.isNull());
            EXPECT_EQ(document->categories, c.categories);
            // Comparing both sides as truth values checks each row twice over: the question must
            // be there when expected and absent otherwise. The lines below do the same for the
            // network and the panes.
            EXPECT_EQ(document->model().importFilesAsTypeAlert() != nullptr, c.goes == Goes::Question);
            EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), c.goes == Goes::Network ? 1 : 0);
            // The factory refers to its panels weakly, so lock() gives null for a pane that was
            // not made or is already gone.
            const auto course = factory->workoutCourseImport.lock();
            const auto merge = factory->workoutImport.lock();
            const auto routes = factory->routeCourseImport.lock();
            EXPECT_EQ(course && course->importContext == path, c.goes == Goes::WorkoutCoursePane);
            EXPECT_EQ(merge && merge->importContext == path, c.goes == Goes::WorkoutMergePane);
            EXPECT_EQ(routes && routes->importContext().toString() == path, c.goes == Goes::RouteCoursePane);
            if (c.goes == Goes::Question) {
                // The path waits with the question until the user has answered how to import it.
                EXPECT_EQ(document->model().importFilesAsTypeCollection(), QStringList{path});
            }
        }
    }
}

TEST_F(MyDocumentImportTest, FilesThatCannotBeImportedAnswerNo)
{
    platform::Error error;
    // Bytes that are not UTF-8 text, though the markers are there.
    const QString unreadable = writeFile(QStringLiteral("broken.gpx"), GPXHead + "<wpt lat=\"1\" lon=\"1\">\xc3\x28</wpt>");
    EXPECT_FALSE(document->model().performImportFile(unreadable, MRGPXDocumentType, &error));
    EXPECT_EQ(error.localizedDescription(), MRKitLocalizer::localizedStringForKey(QStringLiteral("errorInvalidFormat")));
    EXPECT_EQ(error.localizedFailureReason(), MRKitLocalizer::localizedStringForKey(QStringLiteral("invalid encoding")));
    // The error names the file, so a message about several imports can say which one it means.
    EXPECT_EQ(error.userInfo().value(platform::Error::FilePathKey).toString(), unreadable);
    EXPECT_TRUE(document->modelController()->wayPoints().isEmpty());

    // Valid text without anything to import, and a file that is not there.
    for (const QString &path : {writeFile(QStringLiteral("empty.gpx"), GPXHead + "</gpx>"), folder.filePath(QStringLiteral("gone.gpx"))}) {
        // A fresh error in each pass, so the code checked below was set by this call and is not
        // left from the one before.
        error = platform::Error();
        EXPECT_FALSE(document->model().performImportFile(path, MRGPXDocumentType, &error));
        EXPECT_EQ(error.code(), TNDocumentImportCoordinator::FileReadUnknownError);
    }

    // A TCX file with neither activities nor courses, a type without import, and no path.
    error = platform::Error();
    // These three answer no without filling in an error, which is checked once after the last of
    // them.
    EXPECT_FALSE(document->model().performImportFile(writeFile(QStringLiteral("odd.tcx"), TCXHead + "</TrainingCenterDatabase>"),
                                             MRGarminHistoryDocumentType, &error));
    EXPECT_FALSE(document->model().performImportFile(writeFile(QStringLiteral("x.trail"), "x"), MRDefaultDocumentType, &error));
    EXPECT_FALSE(document->model().performImportFile(QString(), MRGPXDocumentType, &error));
    EXPECT_TRUE(error.isNull());
    // No usage was counted for any of the failed imports in this test.
    EXPECT_TRUE(document->categories.isEmpty());
    EXPECT_EQ(factory->workoutCourseImport.lock(), nullptr);
}

// A document that goes while its question how to import a track waits takes the question
// with it: no dialog is left holding the other windows modal, and nothing is imported.
TEST_F(MyDocumentImportTest, ADocumentThatGoesTakesItsImportQuestionWithIt)
{
    platform::Error error;
    EXPECT_TRUE(document->model().performImportFile(writeFile(QStringLiteral("monday.gpx"), TrackGPX), MRGPXDocumentType, &error));
    const auto alert = document->model().importFilesAsTypeAlert();
    ASSERT_NE(alert, nullptr);
    // The alert shows itself a moment later.
    advance(1.0);
    // The pointer turns null by itself if the dialog is deleted, so it can be asked after the
    // document is disposed.
    const QPointer<QDialog> dialog = alert->alert();
    ASSERT_TRUE(dialog && dialog->isVisible() && dialog->isModal());

    document->dispose();
    // Deleting the dialog and hiding it are both accepted; what counts is that it no longer stands
    // on the screen.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_NE(QApplication::activeModalWidget(), dialog.data());
    // The waiting file is forgotten, and neither of the two panes that an answer could open was
    // made.
    EXPECT_TRUE(document->model().importFilesAsTypeCollection().isEmpty());
    EXPECT_TRUE(factory->workoutCourseImport.expired() && factory->routeCourseImport.expired());
}

TEST_F(MyDocumentImportTest, GPXFilesWithTracksAskOnceAndTheAnswerOpensAPanePerFileInOrder)
{
    // Tracks and a route are mixed on purpose: they share one question and one answer, and the
    // order of the names shows whether the order of arrival is kept.
    const QStringList paths = {writeFile(QStringLiteral("monday.gpx"), TrackGPX),
                               writeFile(QStringLiteral("tuesday.gpx"), RouteGPX),
                               writeFile(QStringLiteral("wednesday.gpx"), TrackGPX)};
    platform::Error error;
    for (const QString &path : paths)
        EXPECT_TRUE(document->model().performImportFile(path, MRGPXDocumentType, &error));
    // The first file raises the question; the two after it join the waiting list and raise no
    // second one.
    const auto alert = document->model().importFilesAsTypeAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(document->model().importFilesAsTypeCollection(), paths);
    bool titledByFirst = false;
    // The text is looked for among all labels of the dialog, so its place in the layout does not
    // matter. The title is the file that came first.
    for (const QLabel *label : alert->alert()->findChildren<QLabel *>())
        titledByFirst = titledByFirst || label->text() == QStringLiteral("monday.gpx");
    EXPECT_TRUE(titledByFirst);

    // The buttons are numbered 0 for an activity, 1 for cancel and 2 for a route.
    alert->alertView(2); // "route"

    const auto pane = factory->routeCourseImport.lock();
    ASSERT_NE(pane, nullptr);
    // The first file is the one the pane opens with, and the remaining two queue behind it: monday
    // is the context, tuesday and wednesday are the files.
    EXPECT_EQ(pane->importContext().toString(), paths.at(0));
    EXPECT_EQ(pane->files, paths.mid(1));
    EXPECT_EQ(document->model().importFilesAsTypeAlert(), nullptr);
    EXPECT_TRUE(document->model().importFilesAsTypeCollection().isEmpty());
    EXPECT_EQ(factory->workoutCourseImport.lock(), nullptr);

    // A cancelled question forgets its files; the next file asks again.
    EXPECT_TRUE(document->model().performImportFile(paths.at(0), MRGPXDocumentType, &error));
    document->model().importFilesAsTypeAlert()->alertView(1); // "cancel"
    EXPECT_TRUE(document->model().importFilesAsTypeCollection().isEmpty());
    // The route pane from the first answer is still open and keeps its two files; the cancelled
    // one did not join them.
    EXPECT_EQ(pane->files, paths.mid(1));
    EXPECT_EQ(factory->workoutCourseImport.lock(), nullptr);

    EXPECT_TRUE(document->model().performImportFile(paths.at(1), MRGPXDocumentType, &error));
    document->model().importFilesAsTypeAlert()->alertView(0); // "activity"
    const auto course = factory->workoutCourseImport.lock();
    ASSERT_NE(course, nullptr);
    // The answer "activity" leads to the workout course pane with this single file, even though
    // the file holds a route.
    EXPECT_EQ(course->importContext, paths.at(1));
}

TEST_F(MyDocumentImportTest, APolarWorkoutAlreadyInTheDiaryIsNotImportedAgain)
{
    // The header and the samples agree: 15 seconds at an interval of 5 make the three rows under
    // HRData.
    const QByteArray hrm = "[Params]\nVersion=106\nMonitor=12\nSMode=111000000\nDate=20240518\nStartTime=07:00:00.0\n"
                           "Length=00:00:15.0\nInterval=5\nWeight=72\n\n[Note]\nmorning run\n\n[IntTimes]\n"
                           "00:00:15.0\t120\t100\t140.6\t170\n0\t0\t0\t0\t80\t250\n0\t0\t0\t0\t0\n0\t60\t0\t0\t0\t0\n"
                           "0\t0\t0\t0\t0\t0\n\n[IntNotes]\n\n[HRData]\n140\t100\t80\t250\n140\t100\t80\t250\n"
                           "140\t100\t80\t250\n";
    const QUrl url = QUrl::fromLocalFile(writeFile(QStringLiteral("run.hrm"), hrm));
    const auto diary = std::make_shared<DiaryWindowDouble>();
    diary->existingEntry = std::make_shared<DiaryEntry>();
    // The diary claims to know any workout, so the import must stop with an alert before a pane is
    // made.
    diary->workoutsAlreadyInDiary = true;
    DiaryWindowController::setSharedInstance(diary);

    document->model().importWorkoutFromURL(url, MRPolarHRMWorkoutDocumentType);
    EXPECT_EQ(document->alerts, QStringList{QStringLiteral("workoutAlreadyInDiary")});
    EXPECT_EQ(factory->workoutImport.lock(), nullptr);

    // A file that holds no workout says what the HRM reader takes; a type without a reader says
    // that nothing could be read.
    document->alerts.clear();
    document->model().importWorkoutFromURL(QUrl::fromLocalFile(writeFile(QStringLiteral("bad.hrm"), "[Params]\n")),
                                   MRPolarHRMWorkoutDocumentType);
    // A readable file under a type without a workout reader. The type decides and not the content,
    // so the alert differs from the one for the broken file.
    document->model().importWorkoutFromURL(url, MRGPXDocumentType);
    EXPECT_EQ(document->alerts, (QStringList{QStringLiteral("noPolarWorkout"), QStringLiteral("noImportElements")}));

    // Not yet in the diary: the workout import pane shows it, and no second file enters it.
    document->alerts.clear();
    diary->workoutsAlreadyInDiary = false;
    document->model().importWorkoutFromURL(url, MRPolarHRMWorkoutDocumentType);
    const auto pane = factory->workoutImport.lock();
    ASSERT_NE(pane, nullptr);
    // One call with one workout in it: the outer list counts calls, the inner one workouts.
    ASSERT_EQ(pane->openedWorkouts.size(), 1);
    EXPECT_EQ(pane->openedWorkouts.first().size(), 1);
    // The pane is still open with the first workout, so the second import is turned away quietly,
    // without another call or an alert.
    document->model().importWorkoutFromURL(url, MRPolarHRMWorkoutDocumentType);
    EXPECT_EQ(pane->openedWorkouts.size(), 1);
    EXPECT_TRUE(document->alerts.isEmpty());
}

TEST_F(MyDocumentImportTest, DeviceSyncOpensTheCoursePaneOnlyWhenASourceHasGPSData)
{
    // The probe stands in for asking the data sources whether they deliver positions. It is
    // static, so it is put back below.
    WorkoutCourseImportController::setDataSourceGPSDataProbe([] { return true; });
    document->model().importWorkoutsWithDeviceSync(nullptr);
    const auto course = factory->workoutCourseImport.lock();
    ASSERT_NE(course, nullptr);
    EXPECT_FALSE(course->isClosed());
    EXPECT_EQ(factory->workoutImport.lock(), nullptr);

    // Only the device agent's devices may lack positions.
    reset(Shown::None);
    // The value comes first and the key second. Selecting the device agent is needed here, since
    // its devices alone may come without positions.
    platform::UserDefaults::standard().setString(WorkoutCourseImportController::GarminANTAgentIdentifier,
                                                 QStringLiteral("MRSelectedHelperApplicationForlaunch"));
    WorkoutCourseImportController::setDataSourceGPSDataProbe([] { return false; });
    document->model().importWorkoutsWithDeviceSync(nullptr);
    // The probe and the preference are process-wide. They are cleared before the checks, so a
    // failing ASSERT cannot leave them behind.
    WorkoutCourseImportController::setDataSourceGPSDataProbe(nullptr);
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("MRSelectedHelperApplicationForlaunch"));
    EXPECT_EQ(factory->workoutCourseImport.lock(), nullptr);
    const auto devices = factory->workoutImport.lock();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->importSource, WorkoutImportController::GarminDeviceFoldersImportSource);
}

// ---- Converted elements ----

TEST_F(MyDocumentImportTest, ConvertedElementsGoToThePaneOrTheNetworkByTheBrowserShown)
{
    // Makes a new route on each call, so rows do not share objects that an earlier document has
    // taken into its model.
    const auto route = [] {
        const auto start = MRWayPoint::wayPointWithGeoPoint(geoPoint(47.3, 8.5));
        const auto end = MRWayPoint::wayPointWithGeoPoint(geoPoint(47.31, 8.5));
        return MRRoute::routeWithSection(MRSection::sectionWithTrackPoints({start, end}));
    };
    // Refused means that nothing is taken and the answer is no. MergedAndTold still answers yes,
    // because the routes came in, but adds an alert about the workouts.
    enum class Goes { CoursePane, Refused, Merged, MergedAndTold };
    struct Case
    {
        const char *name;
        Shown shown;
        bool withWorkouts;
        Goes goes;
        QStringList categories;
    };
    // With the diary shown, workouts decide: together with routes they open the course pane, while
    // routes alone are refused. Otherwise the routes are merged, and a usage count is expected
    // when the routes browser is the one shown.
    const Case cases[] = {
        {"routes and workouts, diary", Shown::Diary, true, Goes::CoursePane, {}},
        {"routes only, diary", Shown::Diary, false, Goes::Refused, {}},
        {"routes and workouts, routes browser", Shown::Routes, true, Goes::Merged, {QStringLiteral("MR")}},
        {"routes only, routes browser", Shown::Routes, false, Goes::Merged, {QStringLiteral("MR")}},
        {"routes only, neither", Shown::None, false, Goes::Merged, {}},
        // Workouts have no place in the network: the user hears that they were left out.
        {"routes and workouts, neither", Shown::None, true, Goes::MergedAndTold, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.shown);
        MRImportResult imported;
        imported.routes = {route()};
        if (c.withWorkouts)
            imported.workouts = {std::make_shared<MRWorkout>()};

        const bool answer = document->model().importElementsFromImportDict(imported);

        // Leaving out the workouts does not make the import fail as long as the routes were
        // merged.
        EXPECT_EQ(answer, c.goes != Goes::Refused);
        EXPECT_EQ(document->categories, c.categories);
        const bool merged = c.goes == Goes::Merged || c.goes == Goes::MergedAndTold;
        EXPECT_EQ(document->modelController()->routes().size(), merged ? 1 : 0);
        EXPECT_EQ(factory->workoutCourseImport.lock() != nullptr, c.goes == Goes::CoursePane);
        // Stays empty for the rows that succeed without a remark, so an unexpected alert fails the
        // row as well.
        QStringList alerts;
        if (c.goes == Goes::Refused)
            alerts = {QStringLiteral("noImportElements")};
        if (c.goes == Goes::MergedAndTold)
            alerts = {QStringLiteral("workoutsNeedDiaryBrowser")};
        EXPECT_EQ(document->alerts, alerts);
        if (c.goes == Goes::CoursePane) {
            // The workout was made without a name. The import names it in place, seen here through
            // the shared pointer.
            EXPECT_FALSE(imported.workouts.first()->name().isEmpty());
        }
    }

    // Only workouts while neither browser shows: nothing is merged, the document is unchanged.
    reset(Shown::None);
    MRImportResult workouts;
    workouts.workouts = {std::make_shared<MRWorkout>()};
    // There are no routes to merge, so the answer is no, in contrast to the row above where routes
    // came along.
    EXPECT_FALSE(document->model().importElementsFromImportDict(workouts));
    EXPECT_EQ(document->alerts, QStringList{QStringLiteral("workoutsNeedDiaryBrowser")});
    // A refused import must not leave the document asking to be saved.
    EXPECT_FALSE(document->isDocumentEdited());

    // With the diary: the workout pane shows them; a second list while it is open is refused.
    reset(Shown::Diary);
    EXPECT_TRUE(document->model().importElementsFromImportDict(workouts));
    const auto pane = factory->workoutImport.lock();
    ASSERT_NE(pane, nullptr);
    // Workouts without routes go to the workout pane and not to the course pane, all in one call.
    EXPECT_EQ(pane->openedWorkouts, QList<QList<std::shared_ptr<MRWorkout>>>{workouts.workouts});
    // An open pane is not given a second list; the answer no tells the caller that these workouts
    // were not taken.
    EXPECT_FALSE(document->model().openImportWorkoutsPane(workouts.workouts));
    EXPECT_EQ(pane->openedWorkouts.size(), 1);
}

TEST_F(MyDocumentImportTest, KeptDataIsImportedOnceAndForgotten)
{
    sources->shown = Shown::Routes;
    document->setXMLImportData(WayPointGPX, MRGPXDocumentType);
    document->performHandleImportData();
    EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
    // Data and type are both dropped, not merely emptied, so the second call below finds nothing
    // to import.
    EXPECT_TRUE(document->importDocumentData().isNull());
    EXPECT_TRUE(document->importDocumentType().isNull());
    document->performHandleImportData();
    EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
    // The content is valid GPX, but the type has no import from data, so the content is not
    // examined for something else to do with it.
    EXPECT_FALSE(document->model().importElementsFromData(WayPointGPX, MRPolarHRMWorkoutDocumentType));
    EXPECT_FALSE(document->model().importElementsFromData(QByteArray(), MRGPXDocumentType));
    EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
}

// Way points outside the coordinate ranges are left out, and the user is told how many, by
// every way into the network: a file, kept data and pasted text.
TEST_F(MyDocumentImportTest, TheUserIsToldHowManyWayPointsWereLeftOutOfAnImport)
{
    // Of three way points two are out of range: latitude 91 is above 90 and longitude 180.5 above
    // 180. "Hut" is left, so one comes in and 2 is reported.
    const QByteArray mixed = GPXHead
                             + "<wpt lat=\"91\" lon=\"8.5\"><name>Beyond the pole</name></wpt>"
                               "<wpt lat=\"47.3\" lon=\"8.5\"><name>Hut</name></wpt>"
                               "<wpt lat=\"47.3\" lon=\"180.5\"><name>Beyond the date line</name></wpt></gpx>\n";
    const QByteArray refusedOnly = GPXHead + "<wpt lat=\"91\" lon=\"8.5\"><name>Beyond the pole</name></wpt></gpx>\n";
    sources->shown = Shown::Routes;

    // One accepted way point is enough for the answer yes, even though two were refused.
    EXPECT_TRUE(document->model().importElementsFromData(mixed, MRGPXDocumentType));
    EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
    EXPECT_EQ(document->modelController()->wayPoints().size(), 1);
    EXPECT_EQ(document->refusedWayPoints, QList<qsizetype>{2});
    // The count is the only message; no general alert comes on top of it.
    EXPECT_TRUE(document->alerts.isEmpty());

    // Nothing but a refused way point: the user hears why nothing came in, not that the file
    // held nothing.
    document->refusedWayPoints.clear();
    EXPECT_FALSE(document->model().importElementsFromData(refusedOnly, MRGPXDocumentType));
    EXPECT_EQ(document->refusedWayPoints, QList<qsizetype>{1});
    EXPECT_TRUE(document->alerts.isEmpty());
    EXPECT_EQ(document->modelController()->wayPoints().size(), 1);

    document->refusedWayPoints.clear();
    QMimeData pasted;
    pasted.setText(QString::fromUtf8(refusedOnly));
    platform::Error error;
    EXPECT_FALSE(document->model().importFromPasteboard(&pasted, &error));
    EXPECT_EQ(document->refusedWayPoints, QList<qsizetype>{1});
    // Told once: the caller shows no error alert after it.
    EXPECT_EQ(error.code(), MyDocument::UserCancelledError);
    // The same pasteboard object with new text. The list of counts is not cleared before it, so
    // the next check sees 1 from the first paste followed by 2 from this one.
    pasted.setText(QString::fromUtf8(mixed));
    EXPECT_TRUE(document->model().importFromPasteboard(&pasted, &error));
    EXPECT_EQ(document->refusedWayPoints, (QList<qsizetype>{1, 2}));
    // The pasted hut joins the one already there; nothing beyond the ranges came in.
    EXPECT_EQ(document->modelController()->wayPoints().size(), 1);

    // A file without refused way points tells nothing.
    document->refusedWayPoints.clear();
    EXPECT_TRUE(document->model().importElementsFromData(WayPointGPX, MRGPXDocumentType));
    EXPECT_TRUE(document->refusedWayPoints.isEmpty());
}

// ---- Diary entries ----

TEST_F(MyDocumentImportTest, EachWorkoutHasItsOwnDiaryOutcome)
{
    // The double answers each workout separately: one listed under its failures gets that error,
    // the others get the common entry.
    const auto diary = std::make_shared<DiaryWindowDouble>();
    diary->workoutEntry = std::make_shared<DiaryEntry>();
    DiaryWindowController::setSharedInstance(diary);
    const QList<std::shared_ptr<MRWorkout>> workouts = {std::make_shared<MRWorkout>(), std::make_shared<MRWorkout>(),
                                                        std::make_shared<MRWorkout>()};
    // Failures are found by the address of the workout, so the list above has to keep the workouts
    // alive.
    diary->workoutFailures[workouts.at(0).get()] =
        platform::Error::withDescription(QStringLiteral("diary"), 1, QStringLiteral("entryAlreadyExists"));

    // The first fails, the two after it are entered: they are reported as made, and the
    // error is about the first alone.
    EXPECT_TRUE(document->model().importDiaryEntriesWithWorkouts(workouts));
    // All three were tried in order; the failure of the first did not stop the two behind it.
    EXPECT_EQ(diary->workoutsAdded, workouts);
    ASSERT_EQ(document->errors.size(), 1);
    EXPECT_EQ(document->errors.first().localizedDescription(), QStringLiteral("entryAlreadyExists"));
    // The document knows its sources pane by the general type; the cast gives access to what the
    // double recorded.
    const auto shownIn = std::dynamic_pointer_cast<SourceControllerDouble>(document->panelHost().sourceController());
    ASSERT_NE(shownIn, nullptr);
    // A successful entry brings up the diary browser with the new entry selected.
    EXPECT_EQ(shownIn->shown, Shown::Diary);
    EXPECT_EQ(shownIn->diaryBrowserDouble.activity, diary->workoutEntry);

    // All fail: one alert telling each, nothing made.
    document->errors.clear();
    // The first workout's earlier failure is overwritten, so all three now fail with the same
    // reason.
    for (const auto &workout : workouts)
        diary->workoutFailures[workout.get()] =
            platform::Error::withDescription(QStringLiteral("diary"), 1, QStringLiteral("failed"), QStringLiteral("reason"));
    EXPECT_FALSE(document->model().importDiaryEntriesWithWorkouts(workouts));
    ASSERT_EQ(document->errors.size(), 1);
    // The reasons are joined by line breaks into one error, one line for each workout.
    EXPECT_EQ(document->errors.first().localizedFailureReason(), QStringLiteral("reason\nreason\nreason"));

    // With no workouts nothing is made, so the answer is no.
    EXPECT_FALSE(document->model().importDiaryEntriesWithWorkouts({}));
}

// ---- Pasteboard ----

TEST_F(MyDocumentImportTest, PastedNetworkGPXIsMergedIntoTheNetwork)
{
    // The track starts at the hut and runs about 110 m north over three points, which become one
    // section of the network.
    const QByteArray network = GPXHead
                               + "<wpt lat=\"47.3\" lon=\"8.5\"><name>Hut</name></wpt>"
                                 "<trk><name>Path</name><trkseg><trkpt lat=\"47.3\" lon=\"8.5\"/>"
                                 "<trkpt lat=\"47.3005\" lon=\"8.5\"/><trkpt lat=\"47.301\" lon=\"8.5\"/></trkseg></trk>"
                                 "</gpx>\n";
    QMimeData pasted;
    pasted.setText(QString::fromUtf8(network));
    platform::Error error;
    // A track in a file raises a question, whereas pasted text is merged at once.
    EXPECT_TRUE(document->model().importFromPasteboard(&pasted, &error)) << error.description().toStdString();
    EXPECT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
    EXPECT_EQ(document->modelController()->sections().size(), 1);
    EXPECT_TRUE(document->isDocumentEdited());

    // Text that is no XML, and text beyond the size limit, are refused with an error.
    QMimeData notXML;
    // Contains the opening characters of a GPX tag, so a mere search for them would let it
    // through; reading it as XML fails.
    notXML.setText(QStringLiteral("hello <gpx"));
    EXPECT_FALSE(document->model().importFromPasteboard(&notXML, &error));
    EXPECT_FALSE(error.isNull());
    QMimeData huge;
    // One character more than the limit, all blanks, so the length alone decides. The error code
    // tells this case from unreadable text.
    huge.setText(QString(MRRouteDocumentModel::MaximumPastedTextLength + 1, QLatin1Char(' ')));
    error = platform::Error();
    EXPECT_FALSE(document->model().importFromPasteboard(&huge, &error));
    EXPECT_EQ(error.code(), MyDocument::FileReadTooLargeError);
    // Still the one section from the first paste: neither refused text changed the network.
    EXPECT_EQ(document->modelController()->sections().size(), 1);
}

// A GPX file stored in ISO-8859-1 reaches the pasteboard either as text (an editor copied what
// it shows) or as the file's own bytes; either way its names paste as they were written.
TEST_F(MyDocumentImportTest, PastedGPXDeclaredAsLatin1KeepsItsNames)
{
    // The byte fc is the letter "ü" in ISO-8859-1 and is not valid in UTF-8, so the name comes out
    // right only if the declaration is followed.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<gpx version=\"1.1\" creator=\"t\">"
                              "<wpt lat=\"47.3\" lon=\"8.5\"><name>M\xfcnchen</name></wpt></gpx>\n";
    // Each row fills the pasteboard in its own way, so one loop can check that the name arrives
    // the same.
    struct Case
    {
        const char *name;
        std::function<void(QMimeData *)> put;
    };
    // The first row is text already decoded, whose declaration still says ISO-8859-1 and must not
    // be applied a second time. The second holds raw bytes, where the declaration is needed. In
    // the third the declaration says UTF-8.
    const Case cases[] = {
        {"as text", [&](QMimeData *data) { data->setText(QString::fromLatin1(latin1)); }},
        {"as the file's bytes", [&](QMimeData *data) { data->setData(QStringLiteral("text/plain"), latin1); }},
        {"as UTF-8 text", [&](QMimeData *data) {
             data->setText(QString::fromLatin1(latin1).replace(QStringLiteral("ISO-8859-1"), QStringLiteral("UTF-8")));
         }},
    };
    // The real clipboard is used, so the data takes the same way as a paste by the user.
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the pass before pasted, so the count of 1 below belongs to this row.
        document->modelController()->removeWayPoints(document->modelController()->wayPoints());
        // The clipboard takes ownership of the data, so it is created with new and not deleted
        // here.
        auto *data = new QMimeData;
        c.put(data);
        clipboard->setMimeData(data);
        platform::Error error;
        EXPECT_TRUE(document->model().importFromPasteboard(clipboard->mimeData(), &error)) << error.description().toStdString();
        EXPECT_EQ(wayPointsNamed(QStringLiteral("München")), 1);
    }

    // The file's bytes without their declaration are no UTF-8 text: an error, nothing pasted.
    document->modelController()->removeWayPoints(document->modelController()->wayPoints());
    auto *undeclared = new QMimeData;
    // Cuts off everything before the gpx tag. XML without a declaration is read as UTF-8, and the
    // byte fc makes that fail.
    undeclared->setData(QStringLiteral("text/plain"), latin1.mid(latin1.indexOf("<gpx")));
    clipboard->setMimeData(undeclared);
    platform::Error error;
    EXPECT_FALSE(document->model().importFromPasteboard(clipboard->mimeData(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(document->modelController()->wayPoints().isEmpty());
}

TEST_F(MyDocumentImportTest, AWayPointCopiedFromOneDocumentIsPastedIntoAnother)
{
    // A second document of its own. It shares nothing with the fixture's document but the
    // clipboard.
    const auto source = ImportDocument::make();
    const auto hut = MRWayPoint::wayPointWithGeoPoint(geoPoint(47.3123, 8.5123));
    hut->setName(QStringLiteral("Hut"));
    source->modelController()->undoableAddWayPoints({hut});
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(source->exchange().exportObject(hut, clipboard));

    platform::Error error;
    EXPECT_TRUE(document->model().importFromPasteboard(clipboard->mimeData(), &error)) << error.description().toStdString();

    ASSERT_EQ(wayPointsNamed(QStringLiteral("Hut")), 1);
    const auto pasted = document->modelController()->wayPoints().first();
    // Pasting makes a new way point; the object of the other document must not end up in two
    // models.
    EXPECT_NE(pasted, hut);
    // Half a metre leaves room for rounding of the coordinates on their way through the clipboard.
    EXPECT_LT(GeoUtils::distanceBetweenGeoPoint(pasted->geoPosition(), hut->geoPosition()), 0.5);
    // TearDown() knows the fixture's document alone, so this one is disposed here.
    source->dispose();
}

TEST_F(MyDocumentImportTest, PastingIntoANetworkWithoutCoordinatesAsksForACalibratedMap)
{
    // A document whose network has way points but no coordinates cannot place geographic data.
    const auto model = document->modelController();
    addUncalibratedWayPoint(model);
    // States the precondition: one way point without a place on the earth is enough to rule out
    // geographic data.
    ASSERT_FALSE(document->model().canImportXML());
    QMimeData pasted;
    pasted.setText(QString::fromUtf8(WayPointGPX));
    platform::Error error;

    EXPECT_FALSE(document->model().importFromPasteboard(&pasted, &error));

    EXPECT_EQ(document->assistance, QStringList{QStringLiteral("needsCalibratedMap")});
    // The user has been told already through the assistance message, and this code keeps the
    // caller from showing another alert.
    EXPECT_EQ(error.code(), MyDocument::UserCancelledError);
    // The uncalibrated way point is still the only one, so the text was turned away before
    // anything was merged.
    EXPECT_EQ(model->wayPoints().size(), 1);
    EXPECT_FALSE(document->isDocumentEdited());
}

} // namespace MyDocumentImportTestsFile
