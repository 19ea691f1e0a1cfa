/*
 * Opens files through the document controller and checks where they end up: in an import into the
 * front document, in a network snapshot, or in a new document. Path of a file: the controller
 * calls the front document's model, whose recording overrides write a line into that document's
 * imports instead of importing. The controller under test also records the errors it presents and
 * holds the snapshot question until a test answers it. The fixture installs it as the shared
 * controller, since the application object and the document's model get no controller passed in.
 * Batches report from the main loop, so their tests run it before they look at the result.
 */
#include "Document/AppController.h"
#include "DocumentMessagesDouble.h"
#include "Document/MRDocumentController.h"
#include "Document/MyDocument.h"

#include "Bundle+MRKitAdditions.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "ManualClockScope.h"
#include "MapView.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace MRDocumentControllerTestsFile {

// A route document whose imports are recorded instead of run: "call type-name file-name", the
// type being the name of the constant object handed over (imports compare types by identity).
class ImportingDocument : public MyDocument
{
public:
    static std::shared_ptr<ImportingDocument> make()
    {
        auto document = std::make_shared<ImportingDocument>();
        // Called on the finished object, not from a constructor, so that a virtual call made from
        // it reaches the overrides below.
        document->init();
        return document;
    }

    // Tells a type constant from a string that merely has the same text, by comparing addresses. A
    // copy of MRGPXDocumentType comes out as "copy of ..." followed by its text, so an expected
    // "file MRGPXDocumentType Run.GPX" fails and the failure output says why.
    static QString constantName(const QString &typeName)
    {
        // The table holds the addresses of the constants. Holding QString values here would make
        // copies, and no argument would ever match.
        const std::pair<const QString *, const char *> constants[] = {
            {&MRPolarHRMWorkoutDocumentType, "MRPolarHRMWorkoutDocumentType"},
            {&MRCSVHRMWorkoutDocumentType, "MRCSVHRMWorkoutDocumentType"},
            {&MRGenericXMLWorkoutDocumentType, "MRGenericXMLWorkoutDocumentType"},
            {&MRGPXDocumentType, "MRGPXDocumentType"},
            {&MRGarminHistoryDocumentType, "MRGarminHistoryDocumentType"},
            {&MRGarminFITDocumentType, "MRGarminFITDocumentType"},
            {&MRiPodWorkoutDocumentType, "MRiPodWorkoutDocumentType"},
            {&MRTrainingPeaksDocumentType, "MRTrainingPeaksDocumentType"},
            {&MRKMLDocumentType, "MRKMLDocumentType"},
            {&MRGarmin301DocumentType, "MRGarmin301DocumentType"},
        };
        // Works only while the type name is passed on by reference all the way from the
        // controller; a by-value parameter in between gives the string a new address.
        for (const auto &[constant, name] : constants)
            if (constant == &typeName)
                return QString::fromLatin1(name);
        return QStringLiteral("copy of ") + typeName;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The hook holds the document by bare pointer, so the messages must not outlive it. The
        // other hooks stay empty, and what they cover takes the base class's way.
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }

    // One line per import call in call order, also for calls that then fail or take nothing.
    QStringList imports;
    QStringList assistance;
    // What performImportFile returns when no importFailure is set; false without an error means
    // that the file was not taken. The other imports ignore it.
    bool importAnswer = true;
    // Once set, it makes every file import fail with this error, whatever importAnswer says, until
    // a test resets it.
    std::optional<platform::Error> importFailure;

protected:
    // The network part, recording into the document the imports it is asked for.
    class RecordingModel : public MRRouteDocumentModel
    {
    public:
        // The document is passed on to the base class and also kept under its own type, because
        // the recording needs members that MyDocument lacks.
        explicit RecordingModel(ImportingDocument &document)
            : MRRouteDocumentModel(document)
            , _recorder(document)
        {
        }

        void importWorkoutFromURL(const QUrl &url, const QString &typeName) override
        {
            // Only the file name is recorded: the files lie in a temporary directory whose path
            // differs from run to run.
            _recorder.imports << QStringLiteral("workout %1 %2").arg(constantName(typeName), url.fileName());
        }
        bool performImportFile(const QString &path, const QString &typeName, platform::Error *error) override
        {
            // Recorded before the failure is looked at, so an empty list proves that the import
            // was not even tried.
            _recorder.imports << QStringLiteral("file %1 %2").arg(constantName(typeName), QFileInfo(path).fileName());
            if (_recorder.importFailure)
                return platform::setError(error, *_recorder.importFailure);
            return _recorder.importAnswer;
        }
        bool importElementsFromImportDict(const MRImportResult &) override
        {
            _recorder.imports << QStringLiteral("elements");
            return true;
        }
        bool importElementsFromData(const QByteArray &data, const QString &typeName) override
        {
            // Bytes carry no file name, so the content itself stands in the record: a file holding
            // "samples" gives "data MRGarmin301DocumentType samples".
            _recorder.imports << QStringLiteral("data %1 %2").arg(constantName(typeName), QString::fromUtf8(data));
            return true;
        }

    private:
        // A plain reference: the model must not be used after its document is gone.
        ImportingDocument &_recorder;
    };

    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<RecordingModel>(*this); }
};

// A plain document that reads any file: what the standard opening makes of the test's types.
class PlainDocument : public platform::Document
{
public:
    // Accepts any bytes, so the made-up content of the test files cannot make a standard opening
    // fail.
    bool readFromData(const QByteArray &, const QString &, platform::Error *) override { return true; }
};

// The controller with its presented errors recorded and the snapshot question held for the test
// to answer.
class TestController : public MRDocumentController
{
public:
    // Recording in place of a dialog keeps the tests from blocking and lets them count how often
    // an error was shown.
    bool presentError(const platform::Error &error) override
    {
        presented << error;
        return false;
    }
    // Returns with the question still open. The opening stays unfinished until answer() is called,
    // which lets a test look at the state in between.
    void confirmReplacingNetworkBySnapshot(const std::shared_ptr<MyDocument> &document, const QString &path,
                                           std::function<void(bool)> answer) override
    {
        questions << QFileInfo(path).fileName();
        // Kept for comparing identity only; the pointer does not keep the document alive and must
        // not be followed.
        questionDocuments << document.get();
        // There is room for one question: a second one before answer() replaces the first
        // callback, and that opening would then not be answered.
        pendingAnswer = std::move(answer);
    }
    void answer(bool replace)
    {
        ASSERT_TRUE(pendingAnswer);
        // The member is emptied before the callback runs. A new question raised inside the
        // callback is thus kept, and a second answer() without a new question fails the assertion
        // above.
        std::exchange(pendingAnswer, nullptr)(replace);
    }

    QList<platform::Error> presented;
    QStringList questions;
    QList<const void *> questionDocuments;
    std::function<void(bool)> pendingAnswer;
};

// One opening's completion.
struct Opened
{
    // Separates an opening that still waits from one that completed with neither document nor
    // error, as a snapshot does when no document is open.
    bool called = false;
    platform::DocumentPtr document;
    std::optional<platform::Error> error;
};

// A small network: A-B-C in a row, two sections.
QJsonObject controllerNetwork()
{
    // Way points start with longitude and latitude; sections are pairs of indexes into them, so
    // [0, 1] is A-B and [1, 2] is B-C. The longitudes run from 8.50 to 8.52, which puts the centre
    // at 8.51, the value that the map test expects.
    return QJsonDocument::fromJson(R"({
        "wayPoints": [[8.50, 47.30, 410.0], [8.51, 47.31, 420.0], [8.52, 47.30, 430.0]],
        "sections": [[0, 1], [1, 2]],
        "routes": []
    })").object();
}

class MRDocumentControllerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        controller = std::make_shared<TestController>();
        // The route document, the exchange types that open as a route document, and the
        // import-only types, as the application declares them; the import-only types open as
        // plain documents here, so that a standard opening shows as a new document.
        const auto route = [this]() -> platform::DocumentPtr {
            auto made = ImportingDocument::make();
            // Only documents made by an opening get in here, so an empty madeDocuments proves that
            // the controller made no route document.
            madeDocuments << made;
            return made;
        };
        // Plain documents are not listed in madeDocuments; tests see them through the completion
        // or the controller's own documents.
        const auto plain = [] { return std::make_shared<PlainDocument>(); };
        for (const platform::DocumentType &type : AppController::documentTypes(route, plain))
            controller->registerDocumentType(type);
        // Comes after the types are registered, so whoever asks for the shared controller finds it
        // complete.
        platform::DocumentController::setSharedDocumentController(controller);
    }

    void TearDown() override
    {
        // The shared controller is taken away first, so that disposing the documents cannot reach
        // it through the shared access. The two lists keep documents alive up to here, even those
        // a test has removed from the controller.
        platform::DocumentController::setSharedDocumentController(nullptr);
        for (const auto &document : madeDocuments)
            document->dispose();
        for (const auto &document : documents)
            document->dispose();
    }

    // An untitled route document, as the New command makes one.
    std::shared_ptr<ImportingDocument> document()
    {
        auto made = ImportingDocument::make();
        made->initWithType(MRDefaultDocumentType, nullptr);
        // Listed for TearDown, but not added to the controller: such a document does not count as
        // open and becomes the front document only as the target.
        documents << made;
        return made;
    }

    // The open document that the controller knows; with only one, it is the current document.
    std::shared_ptr<ImportingDocument> openDocument()
    {
        auto made = document();
        controller->addDocument(made);
        return made;
    }

    // The default content is no valid file of any format. It is enough where the extension
    // decides; tests of csv and plist files, where the content decides too, pass their own.
    QString file(const QString &name, const QByteArray &content = "content")
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The file is closed, and with that flushed, when this function returns, so the opening
        // that follows reads the whole content.
        out.write(content);
        return path;
    }

    Opened open(const QString &path)
    {
        Opened opened;
        controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
                                                  [&opened](const platform::DocumentPtr &document, bool, const platform::Error *error) {
                                                      opened.called = true;
                                                      // The document is taken even when there is an error,
                                                      // because a failed import hands back both.
                                                      opened.document = document;
                                                      if (error)
                                                          opened.error = *error;
                                                  });
        return opened;
    }

    // A document holding the small network, read from a route document file.
    std::shared_ptr<ImportingDocument> networkDocument()
    {
        const QString path = dir.filePath(QStringLiteral("Network.trail"));
        // The script builds the route document file from the JSON, so the network comes in through
        // the ordinary reading of a file and not through calls on the model.
        modeltest::runFixtureScript(QStringLiteral("Document/RouteDocumentFixture.py"),
                                    {path, QString::fromUtf8(QJsonDocument(controllerNetwork()).toJson(QJsonDocument::Compact))});
        auto made = document();
        platform::Error error;
        EXPECT_TRUE(made->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error))
            << error.localizedDescription().toStdString();
        made->loader().updateDataRepresentation();
        return made;
    }

    // A model snapshot of the small network's sections, written where the test says.
    QString snapshotFile(const QString &name)
    {
        // The source document is unknown to the controller. Writing a snapshot therefore changes
        // neither the number of open documents nor the front document.
        const auto source = networkDocument();
        const auto model = source->modelController();
        // Makes sure that the snapshot has content; the tests that later count 2 sections in the
        // front document rest on this.
        EXPECT_EQ(model->sections().size(), 2);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(model->modelSnapShotForSections(model->sections())->writeToFile(path, true));
        return path;
    }

    // Imports never touch the last opened document: the defaults name one.
    UserDefaultScope lastDocument{MyDocument::PathToLastOpenedDocumentDefault, QStringLiteral("/nowhere/Last.trail")};
    QTemporaryDir dir;
    std::shared_ptr<TestController> controller;
    // Documents made by the test itself, kept apart from those that an opening made.
    QList<std::shared_ptr<MyDocument>> documents;
    QList<std::shared_ptr<MyDocument>> madeDocuments;
};

} // namespace MRDocumentControllerTestsFile

using namespace MRDocumentControllerTestsFile;

// ---- The extension table ----

TEST_F(MRDocumentControllerTest, EachImportExtensionGoesToTheFrontDocumentWithItsTypeConstant)
{
    struct Row
    {
        // "Run.GPX" and "a.HRM" are in capitals on purpose: the extension has to match regardless
        // of case.
        const char *name;
        QByteArray content;
        const char *import;
    };
    // The first word names the way in: "file" for performImportFile, "workout" for
    // importWorkoutFromURL, "data" for importElementsFromData. The csv row needs its "Session
    // Name" content, since a csv file without it is not imported.
    const Row rows[] = {
        {"Run.GPX", "<gpx/>", "file MRGPXDocumentType Run.GPX"},
        {"a.xml", "<x/>", "file MRGenericXMLWorkoutDocumentType a.xml"},
        {"a.fitlog", "<x/>", "file MRGenericXMLWorkoutDocumentType a.fitlog"},
        {"a.tcx", "<x/>", "file MRGarminHistoryDocumentType a.tcx"},
        {"a.fit", "fit", "file MRGarminFITDocumentType a.fit"},
        {"a.json", "{}", "file MRiPodWorkoutDocumentType a.json"},
        {"a.pwx", "<x/>", "file MRTrainingPeaksDocumentType a.pwx"},
        {"a.kml", "<x/>", "file MRKMLDocumentType a.kml"},
        {"a.HRM", "[Params]", "workout MRPolarHRMWorkoutDocumentType a.HRM"},
        {"a.csv", "Session Name,Morning", "workout MRCSVHRMWorkoutDocumentType a.csv"},
        {"a.garmin301", "samples", "data MRGarmin301DocumentType samples"},
    };
    const auto front = openDocument();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that comparing the whole list also proves that a file is
        // imported once and not twice.
        front->imports.clear();
        // Set again for each row because an opening uses the target up, as the last check of the
        // loop shows.
        controller->setTargetDocument(front);
        const Opened opened = open(file(QString::fromLatin1(row.name), row.content));
        EXPECT_EQ(front->imports, QStringList{QString::fromLatin1(row.import)});
        // Handled: the completion gets the front document and no new document is made.
        EXPECT_TRUE(opened.called);
        EXPECT_EQ(opened.document, front);
        EXPECT_FALSE(opened.error);
        EXPECT_EQ(controller->targetDocument(), nullptr);
    }
    EXPECT_TRUE(controller->presented.isEmpty());
    EXPECT_TRUE(madeDocuments.isEmpty());
    // The one document is the front document itself.
    EXPECT_EQ(controller->documents().size(), 1);
}

TEST_F(MRDocumentControllerTest, WithoutAFrontDocumentFilesOpenTheStandardWay)
{
    // No document at all: every import extension opens as a document of its type.
    for (const char *name : {"Run.gpx", "a.hrm", "a.tcx", "a.garmin301", "a.json"}) {
        SCOPED_TRACE(name);
        const Opened opened = open(file(QString::fromLatin1(name)));
        ASSERT_TRUE(opened.called);
        ASSERT_NE(opened.document, nullptr);
        // The opened document is the only one the controller holds, so the opening has also added
        // it.
        EXPECT_EQ(controller->documents(), QList<platform::DocumentPtr>{opened.document});
        // Closed again: an only open document would be the front document of the next file.
        controller->removeDocument(opened.document.get());
    }
    EXPECT_TRUE(controller->presented.isEmpty());
}

TEST_F(MRDocumentControllerTest, ACsvThatIsNoSessionAndAPropertyListThatIsNoSnapshotOpenTheStandardWay)
{
    const auto front = openDocument();
    // Both files have an extension that can lead to an import or a snapshot; here the content
    // speaks against it, although a document is open to take them.
    for (const auto &[name, content] : {std::pair{"Other.csv", QByteArray("Date,Distance\n")},
                                        std::pair{"Settings.plist", QByteArray("<plist><dict/></plist>")}}) {
        SCOPED_TRACE(name);
        const Opened opened = open(file(QString::fromLatin1(name), content));
        ASSERT_TRUE(opened.called);
        EXPECT_NE(opened.document, nullptr);
        EXPECT_NE(opened.document, front);
    }
    EXPECT_TRUE(front->imports.isEmpty());
    EXPECT_TRUE(controller->questions.isEmpty());
    EXPECT_TRUE(controller->presented.isEmpty());
}

// ---- Failures ----

TEST_F(MRDocumentControllerTest, AnImportErrorIsPresentedAndHandedBackWithoutANewDocument)
{
    const auto front = openDocument();
    // The recording model hands this error out in place of running the import.
    front->importFailure = platform::Error::withDescription(platform::Error::CocoaDomain, 259, QStringLiteral("no GPX"));
    controller->setTargetDocument(front);
    const Opened opened = open(file(QStringLiteral("Broken.gpx")));
    ASSERT_TRUE(opened.called);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->localizedDescription(), QStringLiteral("no GPX"));
    // The front document comes back together with the error, so the caller can tell which document
    // the import was meant for.
    EXPECT_EQ(opened.document, front);
    ASSERT_EQ(controller->presented.size(), 1);
    EXPECT_EQ(controller->presented.first().code(), opened.error->code());
    // The mark lets whoever receives the error next leave out an alert of its own.
    EXPECT_TRUE(opened.error->userInfo().value(MRDocumentController::ErrorPresentedKey).toBool())
        << "the error handed back says it has been shown";
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(madeDocuments.isEmpty());
    EXPECT_EQ(controller->targetDocument(), nullptr);
}

TEST_F(MRDocumentControllerTest, AnImportErrorOfAFileHandedToTheApplicationIsShownOnce)
{
    const auto front = openDocument();
    front->importFailure = platform::Error::withDescription(platform::Error::CocoaDomain, 259, QStringLiteral("no GPX in Broken"));
    // Gets no controller passed in; it reaches the test's controller as the shared one.
    const auto application = std::make_shared<AppController>();
    application->openFiles({file(QStringLiteral("Broken.gpx"))});
    EXPECT_EQ(controller->presented.size(), 1);
    // The application's own alert would appear a moment later.
    moraveltest::runMainLoopFor(300);
    // The dialog is looked for by its text, so the description has wording of its own.
    EXPECT_EQ(moraveltest::visibleDialogShowing(QStringLiteral("no GPX in Broken")), nullptr);
}

TEST_F(MRDocumentControllerTest, AnImportThatTakesNothingWithoutAnErrorOpensTheStandardWay)
{
    const auto front = openDocument();
    // An answer of false with no error set means "not mine" and not "failed", and the controller
    // goes on to the standard opening.
    front->importAnswer = false;
    const Opened opened = open(file(QStringLiteral("Track.gpx")));
    // The import was tried, and tried once, before the fallback.
    EXPECT_EQ(front->imports, QStringList{QStringLiteral("file MRGPXDocumentType Track.gpx")});
    ASSERT_EQ(madeDocuments.size(), 1);
    EXPECT_EQ(opened.document, madeDocuments.first());
    EXPECT_TRUE(controller->presented.isEmpty());
}

TEST_F(MRDocumentControllerTest, AFileThatCannotBeReadGivesAnErrorNamingItAndNothingIsImported)
{
    const auto front = openDocument();
    // One name for each way in: file import, data import, workout import and snapshot. Each has to
    // notice the missing file before it does anything else.
    for (const char *name : {"Missing.gpx", "Missing.garmin301", "Missing.hrm", "Missing.plist"}) {
        SCOPED_TRACE(name);
        controller->presented.clear();
        // The path comes straight from the directory and not from file(), so nothing exists there.
        const Opened opened = open(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(opened.error);
        EXPECT_TRUE(opened.error->localizedDescription().contains(QString::fromLatin1(name)))
            << opened.error->localizedDescription().toStdString();
        EXPECT_EQ(controller->presented.size(), 1);
    }
    // A failing import would still have left a line here; the empty list shows that the error came
    // before the call.
    EXPECT_TRUE(front->imports.isEmpty());
    EXPECT_TRUE(controller->questions.isEmpty());
    EXPECT_EQ(controller->documents().size(), 1);
}

// ---- Model snapshots ----

TEST_F(MRDocumentControllerTest, ASnapshotReplacesTheNetworkOnlyWhenTheUserAgrees)
{
    const QString path = snapshotFile(QStringLiteral("Snapshot.plist"));
    const auto front = openDocument();
    // With no sections to begin with, the 2 counted at the end can only come from the snapshot.
    ASSERT_TRUE(front->modelController()->sections().isEmpty());

    // Cancel: the question was asked on the front document, nothing changed.
    Opened cancelled = open(path);
    // The completion waits for the answer as well, not just the replacement.
    EXPECT_FALSE(cancelled.called);
    ASSERT_EQ(controller->questions, QStringList{QStringLiteral("Snapshot.plist")});
    EXPECT_EQ(controller->questionDocuments.first(), front.get());
    controller->answer(false);
    EXPECT_TRUE(front->modelController()->sections().isEmpty());

    // Replace.
    Opened replaced;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                              [&replaced](const platform::DocumentPtr &document, bool, const platform::Error *error) {
                                                  replaced.called = true;
                                                  replaced.document = document;
                                                  if (error)
                                                      replaced.error = *error;
                                              });
    // The completion runs inside this call, so the checks below need no main loop.
    controller->answer(true);
    ASSERT_TRUE(replaced.called);
    EXPECT_EQ(replaced.document, front);
    EXPECT_FALSE(replaced.error);
    EXPECT_EQ(front->modelController()->sections().size(), 2);
    EXPECT_TRUE(controller->presented.isEmpty());
    EXPECT_TRUE(madeDocuments.isEmpty());
}

TEST_F(MRDocumentControllerTest, ACancelledSnapshotCompletesAsHandled)
{
    const QString path = snapshotFile(QStringLiteral("Snapshot.plist"));
    const auto front = openDocument();
    Opened opened;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                              [&opened](const platform::DocumentPtr &document, bool, const platform::Error *error) {
                                                  opened.called = true;
                                                  opened.document = document;
                                                  opened.error = error ? std::optional(*error) : std::nullopt;
                                              });
    controller->answer(false);
    ASSERT_TRUE(opened.called);
    // Cancelling hands back the front document and no error. The caller thus neither shows a
    // failure nor tries to open the file in another way.
    EXPECT_EQ(opened.document, front);
    EXPECT_FALSE(opened.error);
    EXPECT_TRUE(madeDocuments.isEmpty());
}

TEST_F(MRDocumentControllerTest, ASnapshotWithoutAnOpenDocumentIsHandledAndChangesNothing)
{
    const QString path = snapshotFile(QStringLiteral("Snapshot.plist"));
    const int before = controller->documents().size();
    const Opened opened = open(path);
    ASSERT_TRUE(opened.called);
    // No document and no error together mean handled: there is no network to replace, so the
    // question is not asked either.
    EXPECT_EQ(opened.document, nullptr);
    EXPECT_FALSE(opened.error);
    EXPECT_TRUE(controller->questions.isEmpty());
    EXPECT_EQ(controller->documents().size(), before);
    EXPECT_TRUE(madeDocuments.isEmpty());
}

TEST_F(MRDocumentControllerTest, AReplacedNetworkIsCentredInTheMap)
{
    ColourTilesServerScope tiles;
    MapView view;
    // Set before the view is given to the document, so the view is already known as the main map
    // when it arrives.
    view.setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
    const QString path = snapshotFile(QStringLiteral("Snapshot.plist"));
    const auto front = openDocument();
    front->setMapView(&view);
    open(path);
    controller->answer(true);
    const GeoPoint center = view.centerGeoPoint();
    const GeoRect bounds = front->modelController()->geoBounds();
    EXPECT_NEAR(center.lon, (bounds.botLeft.lon + bounds.topRight.lon) / 2, 1e-6);
    EXPECT_NEAR(center.lat, (bounds.botLeft.lat + bounds.topRight.lat) / 2, 1e-6);
    // The two checks above compare against the model's own bounds and would also hold if both were
    // zero. This one ties the centre to the real longitudes, 8.50 to 8.52.
    EXPECT_NEAR(center.lon, 8.51, 0.011);
    // The view is local to this test while the document lives until TearDown, so the view is
    // detached before it is disposed.
    front->setMapView(nullptr);
    view.dispose();
}

TEST(MRDocumentControllerCentre, TheCentreLiesHalfwayAndTheZeroRectGivesTheZeroPoint)
{
    EXPECT_EQ(MRDocumentController::centerGeoPointForBounds(HVZeroGeoRect), HVZeroGeoPoint);

    const GeoRect bounds{HVMakeGeoPoint(100, 200, 8.0, 47.0), HVMakeGeoPoint(300, 600, 9.0, 48.0)};
    const GeoPoint center = MRDocumentController::centerGeoPointForBounds(bounds);
    // Each value is the mean of the two corners: (100 + 300) / 2 = 200, (200 + 600) / 2 = 400, and
    // likewise 8.5 and 47.5.
    EXPECT_EQ(center, HVMakeGeoPoint(200, 400, 8.5, 47.5));

    // Without screen extent the bottom-left corner's x and y; off the globe no coordinates.
    const GeoRect flat{HVMakeGeoPoint(100, 200, 8.0, 47.0), HVMakeGeoPoint(0, 600, 9.0, 48.0)};
    // The right edge, 0, lies left of the left edge, 100. Position 100, 200 is kept, but the
    // coordinates are still averaged to 8.5 and 47.5.
    EXPECT_EQ(MRDocumentController::centerGeoPointForBounds(flat), HVMakeGeoPoint(100, 200, 8.5, 47.5));
    // Longitude 190 is beyond 180. The mean, (8 + 190) / 2 = 99, would be a valid longitude, so
    // the zero coordinates show that the corners are judged and not the result. The position is
    // still averaged.
    const GeoRect offGlobe{HVMakeGeoPoint(100, 200, 8.0, 47.0), HVMakeGeoPoint(300, 600, 190.0, 48.0)};
    EXPECT_EQ(MRDocumentController::centerGeoPointForBounds(offGlobe),
              HVMakeGeoPoint(200, 400, HVGeoZeroLongitude, HVGeoZeroLatitude));
}

// ---- Front document ----

TEST_F(MRDocumentControllerTest, TheFrontDocumentIsTheTargetElseTheOnlyOpenDocument)
{
    EXPECT_EQ(controller->currentDocument(), nullptr);
    const auto only = openDocument();
    EXPECT_EQ(controller->currentDocument(), only);
    // Not added to the controller: it can be the front document only because it is the target.
    const auto target = document();
    controller->setTargetDocument(target);
    EXPECT_EQ(controller->frontDocument(), target);
    controller->setTargetDocument(nullptr);
    EXPECT_EQ(controller->frontDocument(), only);
    openDocument();
    // With two open documents and no target there is no telling which one is meant, so there is
    // none.
    EXPECT_EQ(controller->currentDocument(), nullptr);
}

// ---- Batches ----

TEST_F(MRDocumentControllerTest, ABatchOfImportsGoesToTheTargetFirstThenToTheCurrentDocument)
{
    const auto current = openDocument();
    const auto importing = document();
    const QString first = file(QStringLiteral("First.gpx"));
    const QString second = file(QStringLiteral("Second.gpx"));
    std::optional<QList<platform::DocumentPtr>> reported;
    // The batch starts from a document that the controller does not know. It becomes the target
    // for the first file only; the second file finds no target and goes to the only open document.
    importing->model().importFiles({first, second}, [&reported](const QList<platform::DocumentPtr> &documents, const platform::Error *error) {
        EXPECT_EQ(error, nullptr);
        reported = documents;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(importing->imports, QStringList{QStringLiteral("file MRGPXDocumentType First.gpx")});
    EXPECT_EQ(current->imports, QStringList{QStringLiteral("file MRGPXDocumentType Second.gpx")});
    // One entry per file, in the order in which the files were given.
    EXPECT_EQ(*reported, (QList<platform::DocumentPtr>{importing, current}));
    EXPECT_EQ(controller->targetDocument(), nullptr);
}

TEST_F(MRDocumentControllerTest, ABatchReportsOnceWhenItsLastFileCompletedWithTheFirstError)
{
    const QString snapshot = snapshotFile(QStringLiteral("Snapshot.plist"));
    const auto front = openDocument();
    front->importFailure = platform::Error::withDescription(platform::Error::CocoaDomain, 259, QStringLiteral("first"));
    int reports = 0;
    QList<platform::DocumentPtr> reported;
    std::optional<platform::Error> reportedError;
    // The file that waits for an answer stands between two that complete at once, so the batch has
    // to count completions and cannot take the last file's as the end.
    controller->openFiles({file(QStringLiteral("Bad.gpx")), snapshot, file(QStringLiteral("Other.gpx"))},
                          [&](const QList<platform::DocumentPtr> &documents, const platform::Error *error) {
                              ++reports;
                              reported = documents;
                              reportedError = error ? std::optional(*error) : std::nullopt;
                          });
    // The snapshot waits for its answer; the batch waits for the snapshot.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(reports, 0);
    controller->answer(true);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return reports == 1; }));
    // A failed import counts too, since it hands back its document, and the same document may
    // appear more than once.
    EXPECT_EQ(reported.size(), 3);
    ASSERT_TRUE(reportedError);
    EXPECT_EQ(reportedError->localizedDescription(), QStringLiteral("first"));
    EXPECT_EQ(front->modelController()->sections().size(), 2);
    // Gives a second report the time to arrive; without it the count below would prove little.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(reports, 1);
}

TEST_F(MRDocumentControllerTest, ABatchStopsWaitingAfterTenSecondsAndDropsLateOpenings)
{
    // In place before the batch starts, so its time limit runs on this clock and the test need not
    // wait ten real seconds.
    ManualClockScope clock;
    const QString snapshot = snapshotFile(QStringLiteral("Snapshot.plist"));
    const auto front = openDocument();
    int reports = 0;
    QList<platform::DocumentPtr> reported;
    controller->openFiles({file(QStringLiteral("Track.gpx")), snapshot},
                          [&](const QList<platform::DocumentPtr> &documents, const platform::Error *) {
                              ++reports;
                              reported = documents;
                          });
    clock.advanceSeconds(9.5);
    // The loop has to run for a timer that is due to fire; otherwise the 0 below would hold
    // whatever the limit was.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(reports, 0);
    // 9.5 + 1.0 = 10.5 seconds, just past the limit.
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return reports == 1; }));
    // The document of the finished import only; the snapshot still waiting adds no entry.
    EXPECT_EQ(reported, QList<platform::DocumentPtr>{front});
    // The late answer still does its work, but the batch has reported.
    controller->answer(true);
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(front->modelController()->sections().size(), 2);
}

// ---- The default document ----

TEST_F(MRDocumentControllerTest, TheFirstRouteDocumentOfAFreshInstallationIsSavedAsTheDefaultDocument)
{
    const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
    const QString path = QDir(folder).filePath(QStringLiteral("Moravel.trail"));
    // A file left behind by an earlier run would prevent the saving, as the next test shows.
    QFile::remove(path);
    // An invalid value stands for no entry. It covers the path that the fixture puts there for the
    // other tests, and the assertion below makes sure of it.
    UserDefaultScope fresh(MyDocument::PathToLastOpenedDocumentDefault, QVariant());
    UserDefaultScope version(MyDocument::LastDocumentVersionSavedDefault, QVariant());
    ASSERT_FALSE(platform::UserDefaults::standard().objectForKey(MyDocument::PathToLastOpenedDocumentDefault).isValid());

    const auto first = openDocument();
    EXPECT_EQ(first->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(first->isDocumentEdited());
    // Saved, the defaults name it: the next document stays untitled.
    const auto second = openDocument();
    EXPECT_TRUE(second->fileURL().isEmpty());
    // The file lies in the application's support folder and not in the temporary directory, so the
    // test has to remove it itself.
    QFile::remove(path);
}

TEST_F(MRDocumentControllerTest, AnExistingDefaultDocumentIsNeverOverwritten)
{
    const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
    const QString path = QDir(folder).filePath(QStringLiteral("Moravel.trail"));
    QDir().mkpath(folder);
    {
        // The inner block closes the file, so "kept" is on disk before a document is opened.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    // Without a last document in the defaults the first document would be saved here; only the
    // existing file stands in the way.
    UserDefaultScope fresh(MyDocument::PathToLastOpenedDocumentDefault, QVariant());
    const auto document = openDocument();
    EXPECT_TRUE(document->fileURL().isEmpty());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // Closed before it is removed, since some platforms refuse to remove an open file.
    kept.close();
    QFile::remove(path);
}

// ---- The shared controller ----

TEST(MRDocumentControllerShared, ThePlainSharedControllerIsReplacedWithItsTypesAndDocuments)
{
    // Clears whatever an earlier test left, so that the next call makes a plain controller.
    platform::DocumentController::setSharedDocumentController(nullptr);
    const auto plain = platform::DocumentController::sharedDocumentController();
    // A type that the application does not have: finding it afterwards proves that it was carried
    // over.
    plain->registerDocumentType({QStringLiteral("Plain"), {QStringLiteral("plain")}, platform::DocumentType::Role::Editor,
                                 [] { return std::make_shared<PlainDocument>(); }});
    const auto open = std::make_shared<PlainDocument>();
    plain->addDocument(open);

    const auto shared = MRDocumentController::sharedMRDocumentController();
    EXPECT_EQ(platform::DocumentController::sharedDocumentController(), shared);
    EXPECT_EQ(shared->typeFromFileExtension(QStringLiteral("plain")), QStringLiteral("Plain"));
    EXPECT_EQ(shared->documents(), QList<platform::DocumentPtr>{open});
    EXPECT_TRUE(open->fileURL().isEmpty());
    // The replacement happens once; later calls give the same controller back.
    EXPECT_EQ(MRDocumentController::sharedMRDocumentController(), shared);
    // This test has no fixture to clean up, and the shared controller would otherwise stay in
    // place for the tests that follow.
    platform::DocumentController::setSharedDocumentController(nullptr);
}
