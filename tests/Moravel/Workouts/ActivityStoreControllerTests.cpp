// The activity store controller on the real store file in the (private) application-support
// folder: opened only on first use and then stamped with the current data version, a damaged file
// reported and left alone, saves that fail traced and raised, and the store's say on quitting.

#include "ActivityStoreTestSupport.h"
#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASEquipment.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "ActivityStoreModel.h"
#include "UXLocalizer.h"
#include "MigrationUtilities.h"
#include "OutputCapture.h"
#include "RunLogTestSupport.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace ActivityStoreControllerTests {

// Works on the store file at its real location rather than in a temporary folder, so the tests of
// this fixture cannot run side by side with each other or with another program that has that store
// open.
class ActivityStoreControllerTest : public ::testing::Test
{
protected:
    // Clearing before the test as well as after it keeps a file left by an aborted run from being
    // opened as an existing store.
    void SetUp() override { removeStore(); }
    void TearDown() override
    {
        // Alerts outlive the test body as top-level windows, and one left open would be counted by
        // messageBoxTexts() in the next test.
        closeMessageBoxes();
        removeStore();
    }

    void removeStore()
    {
        // This controller is built just to be asked for the path. Construction does not open the
        // store, so no file appears here.
        const QString path = ActivityStoreController().persistentStoreURL().toLocalFile();
        // SQLite keeps its write-ahead log, shared memory and rollback journal beside the database
        // under the same name plus a suffix. A leftover one could be taken as belonging to the
        // next test's new file. Removing a file that does not exist just returns false, which is
        // ignored.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(path + suffix);
    }

public:
    // Static and public because a test of another fixture, the last one in this program section,
    // calls it too.
    static void closeMessageBoxes()
    {
        // A turn of the main loop first, so that alerts still waiting in the event queue are on
        // screen and get closed as well.
        moraveltest::runMainLoopFor(10);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->close();
        // A second turn lets the closing itself be processed before the caller counts windows or
        // removes files.
        moraveltest::runMainLoopFor(10);
    }

    // Does not run the main loop itself, so it reports what is visible at this very moment. Tests
    // use that to tell an alert shown at once from one shown later.
    static QStringList messageBoxTexts()
    {
        QStringList texts;
        // A closed box can remain among the top-level widgets until it is deleted, hence the check
        // for visibility.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                texts << box->text();
        return texts;
    }

    // Reads the file through the command line shell, in a process of its own, so the answer comes
    // from what is really on disk and not from objects held in a context. If the shell cannot
    // start or takes longer than 30 seconds the expectation fails. Its error messages go to
    // standard error and are not part of the result.
    static QString sqlite(const QString &path, const QString &sql)
    {
        QProcess shell;
        shell.start("/usr/bin/sqlite3", {path, sql});
        EXPECT_TRUE(shell.waitForFinished(30000));
        // The shell ends its answer with a newline. Trimmed, a count can be compared with plain
        // "0" or "1".
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }
};

TEST_F(ActivityStoreControllerTest, FirstUseMakesTheFileStampedWithTheCurrentVersion)
{
    const QUrl url = ActivityStoreController().persistentStoreURL();
    const QString path = url.toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), "ActivityStore.sqlite");
    {
        // The inner scope destroys the controller, and with it its hold on the file, before the
        // shell and the version check look at the file from outside.
        ActivityStoreController controller;
        // Asking whether there is a context must not create one. The next check would find the
        // file if construction or this question had opened the store.
        EXPECT_FALSE(controller.hasManagedObjectContext());
        EXPECT_FALSE(QFileInfo::exists(path));
        // The first call for the context is what opens the store and creates the file.
        ASSERT_TRUE(controller.managedObjectContext());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check"), "ok");
    // A count of 0 rather than an empty answer shows two things: the tables were created, and
    // opening inserted no athlete.
    EXPECT_EQ(sqlite(path, "SELECT count(*) FROM ASAthlete"), "0");
    platform::Error error;
    EXPECT_EQ(MigrationUtilities::modelVersionForPersistentStoreWithURL(url, &error), 8);

    // The stamp survives the controller's own saves.
    {
        // A second controller now meets an existing file. Its save could rewrite the store's
        // metadata, and the version stamp must come through that unchanged.
        ActivityStoreController controller;
        controller.managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
        controller.save();
    }
    platform::Error again;
    EXPECT_EQ(MigrationUtilities::modelVersionForPersistentStoreWithURL(url, &again), 8);
    EXPECT_EQ(sqlite(path, "SELECT count(*) FROM ASAthlete"), "1");
}

TEST_F(ActivityStoreControllerTest, AnExistingStoreKeepsItsVersion)
{
    {
        // Opening is enough to create and stamp the file. Nothing is inserted or saved through
        // this controller.
        ActivityStoreController first;
        first.managedObjectContext();
    }
    platform::Error error;
    const QUrl url = ActivityStoreController().persistentStoreURL();
    // Replaces the stamp with 6 after the first controller is gone. It has to differ from the
    // current version 8, or the final check could not tell a kept stamp from a fresh one.
    ASSERT_TRUE(MigrationUtilities::setModelVersion(6, url, &error));
    {
        ActivityStoreController second;
        // Opens the store and gives the save something to write. If opening stamped existing files
        // too, the version read below would be 8.
        second.managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
        second.save();
    }
    platform::Error again;
    EXPECT_EQ(MigrationUtilities::modelVersionForPersistentStoreWithURL(url, &again), 6);
}

TEST_F(ActivityStoreControllerTest, ADamagedFileIsReportedAndLeftAsItWas)
{
    ActivityStoreController controller;
    const QString path = controller.persistentStoreURL().toLocalFile();
    // Starts with the text of an SQLite header, but the sixteenth byte is 0x5a where the format
    // has a zero byte. The file is 15 + 4096 = 4111 bytes long, so it is neither empty nor missing
    // and cannot pass for a store yet to be created.
    QByteArray damaged("SQLite format 3");
    damaged.append(QByteArray(4096, '\x5a'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    // Closed before the controller opens the path, so the bytes are flushed from the file object's
    // buffer.
    file.close();

    OutputCapture quiet;
    try {
        controller.managedObjectContext();
        // FAIL records a failure and returns from the test. It does not throw, so the handler
        // below does not see it.
        FAIL() << "a damaged store opened";
    } catch (const platform::Exception &exception) {
        // The path is looked for in the exception's name, which is also the text that the alert
        // shows. The reason just has to say something.
        EXPECT_TRUE(exception.name().contains(path)) << exception.name().toStdString();
        EXPECT_FALSE(exception.reason().isEmpty());
    }
    EXPECT_FALSE(controller.hasManagedObjectContext());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Compared byte for byte: a failed opening must neither repair, truncate nor replace the file,
    // since it may hold the user's data.
    EXPECT_EQ(again.readAll(), damaged);
    // No main loop turn is needed here, as the alert for a failed opening is already visible when
    // the exception arrives.
    const QStringList shown = messageBoxTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(path));
}

// After the failed opening nothing works over a store that is not there: every later access
// raises the same exception without a further alert (no context over an empty coordinator that
// would list nothing and could never save), a request for a window that needs the store is told
// once and refused, saving has nothing to do, and quitting does not depend on the store.
TEST_F(ActivityStoreControllerTest, AfterAFailedOpeningEveryAccessFailsTheSameWay)
{
    ActivityStoreController controller;
    const QString path = controller.persistentStoreURL().toLocalFile();
    QByteArray damaged(20 * 1024, '\0');
    // Fills 20480 bytes with a fixed pattern, the same in each run: byte 0 is 13, byte 1 is (7919
    // + 13) % 251 = 151. As the first byte is not an S, the file does not even begin like an
    // SQLite database.
    for (qsizetype i = 0; i < damaged.size(); ++i)
        damaged[i] = char((i * 7919 + 13) % 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    OutputCapture quiet;
    QString name;
    try {
        controller.managedObjectContext();
        FAIL() << "a damaged store opened";
    } catch (const platform::Exception &exception) {
        // Kept as the yardstick: the later accesses have to raise under this same name, and the
        // refused request shows it as its text.
        name = exception.name();
    }
    EXPECT_EQ(messageBoxTexts().size(), 1);
    // Closed here so that the count after the loop starts from zero and shows new alerts alone.
    closeMessageBoxes();
    EXPECT_TRUE(controller.failedToOpen());

    // Wrapped in std::function because lambdas have distinct types and could not share an array
    // otherwise. They cover direct access, the coordinator, look-ups that need the store, and
    // saveStore(), which raises where save() further down does not.
    const std::function<void()> accesses[] = {
        [&] { controller.managedObjectContext(); },
        [&] { controller.persistentStoreCoordinator(); },
        [&] { controller.activeAthlete(); },
        [&] { controller.allActivities(); },
        [&] { controller.saveStore(); },
    };
    for (const auto &access : accesses) {
        try {
            access();
            // ADD_FAILURE lets the loop go on to the remaining accesses, where FAIL would end the
            // test at the first one that went through.
            ADD_FAILURE() << "an access went through";
        } catch (const platform::Exception &exception) {
            EXPECT_EQ(exception.name(), name);
        }
    }
    EXPECT_FALSE(controller.hasManagedObjectContext());
    EXPECT_TRUE(messageBoxTexts().isEmpty()) << "told once, at the failure";

    // A request for the diary: refused and told once.
    EXPECT_FALSE(controller.openForRequest());
    EXPECT_EQ(messageBoxTexts(), QStringList{name});
    closeMessageBoxes();

    // A route document's save saves the store too: nothing to do, and nothing raised.
    EXPECT_NO_THROW(controller.save());
    // With no context there are no changes to lose, so a store that failed to open must not keep
    // the application from quitting.
    EXPECT_EQ(controller.applicationShouldTerminate(), ActivityStoreController::TerminateReply::TerminateNow);
    EXPECT_TRUE(messageBoxTexts().isEmpty());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Checked last, after the accesses, the save and the quit, so that none of them can have
    // touched the damaged file unnoticed.
    EXPECT_EQ(again.readAll(), damaged);
}

TEST_F(ActivityStoreControllerTest, AFailedSaveTracesShowsAnAlertAndRaises)
{
    ActivityStoreController controller;
    // The context accepts the wrong type without complaint. The value is checked when the context
    // is saved, which is why the failure comes there.
    auto athlete = controller.managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
    // A date attribute that holds a text does not validate.
    athlete->setValueForKey(QStringLiteral("yesterday"), "birthdate");

    OutputCapture capture;
    EXPECT_THROW(controller.save(), platform::Exception);
    const QString trace = QString::fromUtf8(capture.standardError());
    for (const char *line : {"-- error -----------------------------------------------------",
                             "-- deletedObjects -----------------------------------------------------",
                             "-- insertedObjects -----------------------------------------------------",
                             "-- updatedObjects -----------------------------------------------------",
                             "---------------------------------------------------------------------------"})
        EXPECT_TRUE(trace.contains(QString::fromLatin1(line))) << line;
    // Fixes the order of the sections as well as their presence: deleted objects come before
    // inserted ones.
    EXPECT_LT(trace.indexOf("-- deletedObjects"), trace.indexOf("-- insertedObjects"));
    // The new athlete is the one pending change, so the inserted section is the one sure to have
    // something to print after its label.
    EXPECT_TRUE(trace.contains("insertedObjects 0x"));
    // The changes stay, and the alert comes once the exception has left.
    EXPECT_TRUE(controller.managedObjectContext()->hasChanges());
    // Unlike a failed opening, a failed save leaves its alert to the main loop, so nothing is on
    // screen yet.
    EXPECT_TRUE(messageBoxTexts().isEmpty());
    // Looks for any visible QDialog, which is broader than messageBoxTexts() with its QMessageBox.
    const auto visibleDialog = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        // Both return statements must give the lambda the same type. A bare nullptr would have a
        // type of its own and not compile beside a QDialog pointer.
        return static_cast<QDialog *>(nullptr);
    };
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return visibleDialog() != nullptr; }, 3000));
    // Searches afresh after each close, because the list of top-level widgets can change when a
    // dialog goes away.
    while (QDialog *dialog = visibleDialog())
        dialog->close();

    // A failed save interrupts the quit the same way.
    EXPECT_THROW(controller.applicationShouldTerminate(), platform::Exception);
    // Waits for the deferred alert of this second failure and removes it, checking by its text
    // that the cause was the birthdate.
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("birthdate holds a value of the wrong type.")));
}

TEST_F(ActivityStoreControllerTest, TheQuitAnswer)
{
    // The store of this controller is never opened. Quitting must not open it just to find that
    // there is nothing to save.
    ActivityStoreController unused;
    EXPECT_EQ(unused.applicationShouldTerminate(), ActivityStoreController::TerminateReply::TerminateNow);
    EXPECT_FALSE(QFileInfo::exists(unused.persistentStoreURL().toLocalFile()));

    ActivityStoreController editing;
    editing.managedObjectContext()->insertNewObjectForEntityForName("ASAthlete");
    // Stands in for an editor that refuses to give up its input. The hook is asked before the
    // save, so false cancels the quit with nothing written: the count on disk stays 0.
    editing.commitEditing = [] { return false; };
    EXPECT_EQ(editing.applicationShouldTerminate(), ActivityStoreController::TerminateReply::TerminateCancel);
    EXPECT_EQ(sqlite(editing.persistentStoreURL().toLocalFile(), "SELECT count(*) FROM ASAthlete"), "0");

    // The same controller quits again after the cancelled attempt. The athlete was still pending,
    // and now the count on disk becomes 1.
    editing.commitEditing = [] { return true; };
    EXPECT_EQ(editing.applicationShouldTerminate(), ActivityStoreController::TerminateReply::TerminateNow);
    EXPECT_EQ(sqlite(editing.persistentStoreURL().toLocalFile(), "SELECT count(*) FROM ASAthlete"), "1");
}

TEST_F(ActivityStoreControllerTest, AControllerOverAContextNeverTouchesTheFile)
{
    // A context without a coordinator is enough here, as the controller is just asked to hand it
    // back.
    auto context = platform::ManagedObjectContext::create();
    const auto controller = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
    EXPECT_EQ(controller->managedObjectContext(), context);
    // Having been given a context, the controller has no reason to open the file, although it
    // still knows the path.
    EXPECT_FALSE(QFileInfo::exists(controller->persistentStoreURL().toLocalFile()));
    EXPECT_NE(controller, ActivityStoreController::sharedStoreController());
    // The shared controller is one instance, whereas the factory above makes a separate one.
    EXPECT_EQ(ActivityStoreController::sharedStoreController(), ActivityStoreController::sharedStoreController());
}

TEST_F(ActivityStoreControllerTest, Vocabularies)
{
    // Compares addresses, not contents: repeated calls return a reference to one and the same
    // list.
    EXPECT_EQ(&ActivityStoreController::allMoodConditions(), &ActivityStoreController::allMoodConditions());
    // List equality includes the order, so rearranging a vocabulary fails here just as adding or
    // dropping a word does.
    EXPECT_EQ(ActivityStoreController::allMoodConditions(),
              (QStringList{"aggressive", "happy", "relaxed", "sluggish", "injured"}));
    EXPECT_EQ(ActivityStoreController::allWeatherConditions(),
              (QStringList{"hot", "sunny", "clear", "cloudy", "sticky", "drizzle", "rain", "wind", "cold", "snow"}));
    EXPECT_EQ(ActivityStoreController::allTerrainConditions(),
              (QStringList{"road", "trail", "mill", "sportField", "beach"}));
}

} // namespace ActivityStoreControllerTests

// ---- Week periods, equipment and stored routes ----

namespace ActivityStoreControllerTests {

// Runs the controller over a store in a temporary folder. Test and controller share one context,
// so each sees the other's unsaved changes, and objects can be compared by pointer.
class SharedObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure during SetUp makes the test framework skip the test body, so the tests
        // can use the context without checking it again.
        ASSERT_TRUE(folder.isValid());
        context = activitytest::openActivityStore(folder.filePath("ActivityStore.sqlite"));
        ASSERT_NE(context, nullptr);
        controller = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
        // This diary has no athlete. That suffices for week periods, but entries cannot be added
        // to it until a derived fixture attaches one.
        diary = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
    }

    std::shared_ptr<ASEquipment> equipment(const QVariant &title, int year)
    {
        auto item = std::dynamic_pointer_cast<ASEquipment>(context->insertNewObjectForEntityForName("ASEquipment"));
        item->setValueForKey(title, "title");
        // The year sets the item's age, and age decides which of several equal titles stays as it
        // is.
        item->setValueForKey(QVariant::fromValue(platform::Date::fromDateTime(QDateTime(QDate(year, 5, 1), QTime(9, 0)))),
                             "date");
        return item;
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed after the
    // fixture has let go of the context and the controller.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ActivityStoreController> controller;
    std::shared_ptr<ASSportDiary> diary;
};

TEST_F(SharedObjectsTest, DuplicateEquipmentTitlesAreRepairedOldestFirst)
{
    // Inserted as 2012, 2010, 2011, so neither the order of insertion nor its reverse matches the
    // order by date.
    auto newest = equipment(QStringLiteral("Shoes"), 2012);
    auto oldest = equipment(QStringLiteral("Shoes"), 2010);
    auto middle = equipment(QStringLiteral("Shoes"), 2011);
    auto single = equipment(QStringLiteral("Bike"), 2009);
    ASSERT_TRUE(context->save());

    // The look-up does the repair as a side effect: it returns the oldest item under the plain
    // title and renames the others by age, 2011 to "Shoes 02" and 2012 to "Shoes 03".
    EXPECT_EQ(controller->equimentWithTitle(QStringLiteral("Shoes")), oldest);
    EXPECT_EQ(oldest->valueForKey("title").toString(), "Shoes");
    EXPECT_EQ(middle->valueForKey("title").toString(), "Shoes 02");
    EXPECT_EQ(newest->valueForKey("title").toString(), "Shoes 03");
    EXPECT_EQ(controller->equimentWithTitle(QStringLiteral("Bike")), single);
    // A title that occurs once is looked up without being written, so the item is not marked as
    // changed.
    EXPECT_FALSE(single->hasChanges());
    EXPECT_EQ(controller->equimentWithTitle(QStringLiteral("Skis")), nullptr);
    // Still three pairs of shoes and one bike: the repair renames duplicates and does not merge or
    // delete them.
    EXPECT_EQ(controller->allEquipments().size(), 4);

    // Empty titles become the localized "untitled", numbered the same way.
    auto emptyNew = equipment(QStringLiteral(""), 2015);
    auto emptyOld = equipment(QStringLiteral(""), 2014);
    const QString untitled = UXLocalizer::sharedInstance().localizedStringForKey(QStringLiteral("untitled"));
    EXPECT_EQ(controller->equimentWithTitle(QStringLiteral("")), emptyOld);
    EXPECT_EQ(emptyOld->valueForKey("title").toString(), untitled);
    EXPECT_EQ(emptyNew->valueForKey("title").toString(), untitled + " 02");

    OutputCapture quiet;
    // Adding under a title in use raises instead of creating another duplicate. "Skis" was not
    // found above, so adding it succeeds.
    EXPECT_THROW(ActivityStoreController::addEquipmentWithTitle(QStringLiteral("Bike"), context),
                 platform::InternalInconsistencyException);
    auto added = ActivityStoreController::addEquipmentWithTitle(QStringLiteral("Skis"), context);
    EXPECT_EQ(controller->equimentWithTitle(QStringLiteral("Skis")), added);
}

TEST_F(SharedObjectsTest, OneWeekPeriodPerDiaryTypeAndWeek)
{
    // Three local times around a week's end. Sunday 23:58 shares the week of Wednesday the 14th,
    // while Monday 00:01, three minutes later, belongs to the next one.
    const auto wednesday = platform::Date::fromDateTime(QDateTime(QDate(2026, 10, 14), QTime(18, 0)));
    const auto sunday = platform::Date::fromDateTime(QDateTime(QDate(2026, 10, 18), QTime(23, 58)));
    const auto nextMonday = platform::Date::fromDateTime(QDateTime(QDate(2026, 10, 19), QTime(0, 1)));
    // A missing date gives no period, whereas a missing diary raises further down.
    EXPECT_EQ(controller->historyPeriodForDiary(diary, 1, std::nullopt), nullptr);
    EXPECT_EQ(controller->historyPeriodForDiary(diary, 1, wednesday), nullptr);

    // The later week is added first, so the list expected below shows an order by date and not by
    // insertion.
    auto later = controller->addHistoryPeriodForDiary(diary, 1, nextMonday);
    auto period = controller->addHistoryPeriodForDiary(diary, 1, wednesday);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->belongsToSportDiary(), diary);
    EXPECT_EQ(controller->historyPeriodForDiary(diary, 1, sunday), period);
    EXPECT_EQ(controller->historyPeriodForDiary(diary, 1, nextMonday), later);
    EXPECT_EQ(controller->historyPeriodsForDiary(diary, 1),
              (QList<std::shared_ptr<ASHistoryPeriod>>{period, later}));
    ASSERT_TRUE(context->save());
    // Asked once more after the save, as the look-up must find both pending and stored periods.
    EXPECT_EQ(controller->historyPeriodForDiary(diary, 1, sunday), period);

    OutputCapture quiet;
    // Sunday falls into the week that Wednesday's period already covers, so a second period of
    // this type is refused.
    EXPECT_THROW(controller->addHistoryPeriodForDiary(diary, 1, sunday), platform::InternalInconsistencyException);
    EXPECT_THROW(controller->historyPeriodForDiary(nullptr, 1, sunday), platform::InternalInconsistencyException);

    // The periods of entries: once per entry that holds one. Entries file themselves into the
    // week of their diary and date.
    EXPECT_FALSE(controller->historyPeriodsForActivities({}, 1));
    // Fresh entries have neither a diary nor a date, so they belong to no week and the answer has
    // no value.
    auto first = context->insertNewObjectForEntityForName("ASActivity");
    auto second = context->insertNewObjectForEntityForName("ASActivity");
    EXPECT_FALSE(controller->historyPeriodsForActivities({first, second}, 1));
    for (const auto &entry : {first, second}) {
        entry->setValueForKey(QVariant::fromValue(wednesday), "date");
        entry->setValueForKey(platform::toVariant(diary), "belongsToSportDiary");
    }
    const auto periods = controller->historyPeriodsForActivities({first, second}, 1);
    ASSERT_TRUE(periods);
    // The same period appears twice because both entries hold it. The result follows the entries
    // and is not reduced to distinct periods.
    EXPECT_EQ(*periods, (platform::ObjectList{period, period}));
    // The entries have a period of type 1 and none of type 2.
    EXPECT_FALSE(controller->historyPeriodsForActivities({first, second}, 2));
}

TEST_F(SharedObjectsTest, StoredRoutesAreOnePerIdentifier)
{
    EXPECT_EQ(controller->storedRouteWithIdentifier(QStringLiteral("route-1")), nullptr);
    auto route = controller->addStoredRouteWithIdentifier(QStringLiteral("route-1"));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->entity()->name(), "ASStoredRoute");
    EXPECT_EQ(controller->storedRouteWithIdentifier(QStringLiteral("route-1")), route);
    OutputCapture quiet;
    // Callers have to look the route up first, as adding an identifier that exists raises instead
    // of returning the stored route.
    EXPECT_THROW(controller->addStoredRouteWithIdentifier(QStringLiteral("route-1")),
                 platform::InternalInconsistencyException);
}

} // namespace ActivityStoreControllerTests

namespace ActivityStoreControllerTests {

class DiaryEntriesTest : public SharedObjectsTest
{
protected:
    void SetUp() override
    {
        SharedObjectsTest::SetUp();
        auto athlete = context->insertNewObjectForEntityForName("ASAthlete");
        // Entries can be added just to a diary that has an athlete, which the base fixture's diary
        // lacks.
        diary->setValueForKey(platform::toVariant(athlete), "belongsToAthlete");
    }
};

TEST_F(DiaryEntriesTest, TheEntryAtATime)
{
    // Fixed moments in UTC keep the cases independent of the machine's time zone. The week
    // boundary below needs local time instead.
    const auto utc = [](int year, int month, int day, int hour, int minute) {
        return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
    };
    const auto local = [](int year, int month, int day, int hour, int minute) {
        return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
    };
    const auto old = controller->addActivityToDiary(diary, utc(2008, 6, 4, 10, 0));
    const auto recent = controller->addActivityToDiary(diary, utc(2026, 10, 14, 10, 0));
    const auto sunday = controller->addActivityToDiary(diary, local(2026, 10, 25, 23, 58));
    struct Case
    {
        const char *name;
        platform::Date asked;
        std::shared_ptr<ASActivity> found;
    };
    // The window depends on the entry's age. For 2008 a distance of 600 s still matches and 800 s
    // does not. For the recent entry 299 s matches and exactly 300 s does not. Sunday 23:58 and
    // Monday 00:01 are 180 s apart, so the search has to look past the week's edge.
    const Case cases[] = {
        {"600 s after an entry before 2009", old->date().addingTimeInterval(600), old},
        {"800 s after an entry before 2009", old->date().addingTimeInterval(800), nullptr},
        {"299 s before a recent entry", recent->date().addingTimeInterval(-299), recent},
        {"300 s after a recent entry", recent->date().addingTimeInterval(300), nullptr},
        {"Monday 00:01 after Sunday 23:58", local(2026, 10, 26, 0, 1), sunday},
        {"an empty week", utc(2026, 11, 11, 10, 0), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->activityForDiary(diary, c.asked), c.found);
    }
}

TEST_F(DiaryEntriesTest, SimilarDistancesAndDeleting)
{
    const auto reference = controller->addActivityToDiary(diary, platform::Date::now());
    reference->setValueForKey(10000.0, "distance");
    const auto near = controller->addActivityToDiary(diary, platform::Date::now());
    // With 10000 m as the reference, 250 m of difference still counts as similar and 251 m does
    // not.
    near->setValueForKey(10250.0, "distance");
    const auto far = controller->addActivityToDiary(diary, platform::Date::now());
    far->setValueForKey(10251.0, "distance");
    EXPECT_TRUE(controller->hasActivitySimilarDistanceLike(near, reference));
    EXPECT_FALSE(controller->hasActivitySimilarDistanceLike(far, reference));
    const auto none = controller->addActivityToDiary(diary, platform::Date::now());
    const auto noneEither = controller->addActivityToDiary(diary, platform::Date::now());
    // Two entries without a distance count as similar to each other.
    EXPECT_TRUE(controller->hasActivitySimilarDistanceLike(none, noneEither));

    controller->deleteActivities({near, far});
    // Two of the five entries are gone, although nothing was saved: the fetch leaves out objects
    // whose deletion is pending.
    EXPECT_EQ(context->executeFetchRequest(platform::FetchRequest("ASActivity")).size(), 3);

    OutputCapture quiet;
    // A second context over the same store. Its objects are of the right kind but belong to
    // another context, and the controller must refuse to delete them through its own.
    auto elsewhere = platform::ManagedObjectContext::create();
    elsewhere->setPersistentStoreCoordinator(context->persistentStoreCoordinator());
    auto stranger = std::dynamic_pointer_cast<ASActivity>(elsewhere->insertNewObjectForEntityForName("ASActivity"));
    EXPECT_THROW(controller->deleteActivity(stranger), platform::InternalInconsistencyException);
    auto orphan = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
    EXPECT_THROW(controller->addActivityToDiary(orphan, platform::Date::now()), platform::InternalInconsistencyException);
}

} // namespace ActivityStoreControllerTests

namespace ActivityStoreControllerTests {

// Starts without diaries, so that the controller creates and chooses them itself.
class DiariesTest : public SharedObjectsTest
{
protected:
    void SetUp() override
    {
        SharedObjectsTest::SetUp();
        context->deleteObject(diary);
        diary.reset();
        // The choice of diary is remembered in the user defaults, outside the temporary folder.
        // Without a reset before and after, it would pass from one test to the next.
        controller->resetActiveSportDiary();
    }
    void TearDown() override { controller->resetActiveSportDiary(); }

    // Diaries of the athlete a day apart, oldest first, with that many entries each.
    QList<std::shared_ptr<ASSportDiary>> diariesWithEntries(const QList<int> &counts)
    {
        // With an empty store this call creates the athlete together with a first diary. That one
        // is not in the returned list, so indexes refer to the diaries added here.
        const auto athlete = controller->activeAthlete();
        QList<std::shared_ptr<ASSportDiary>> made;
        for (int i = 0; i < counts.size(); ++i) {
            auto added = controller->addDiaryWithSportKind(3, athlete);
            added->setValueForKey(QVariant::fromValue(platform::Date(800000000 + 86400.0 * i)), "date");
            // Entries lie an hour apart from the same start in each diary, so a count of 3 gives
            // hours 0, 1 and 2.
            for (int n = 0; n < counts[i]; ++n)
                controller->addActivityToDiary(added, platform::Date(800000000 + 3600.0 * n));
            made << added;
        }
        return made;
    }
};

TEST_F(DiariesTest, TheFirstAthleteComesWithARunningDiary)
{
    const auto athlete = controller->activeAthlete();
    ASSERT_TRUE(athlete);
    // The second call returns the athlete that the first one created and does not make another.
    EXPECT_EQ(controller->activeAthlete(), athlete);
    const auto diaries = controller->allDiariesForAthlete(athlete);
    ASSERT_EQ(diaries.size(), 1);
    EXPECT_EQ(diaries.first()->kind(), 3u);
    // Titled through the kit's own table, as no window asks for it.
    EXPECT_EQ(diaries.first()->title(), QStringLiteral("No Name"));
    EXPECT_EQ(controller->diaryWithTitle(diaries.first()->title(), athlete), diaries.first());

    // Related kinds stand in for biking and for other sports.
    const auto mtb = controller->addDiaryWithSportKind(6, athlete);
    const auto skiing = controller->addDiaryWithSportKind(9, athlete);
    // No diary has kind 4 or 0, so the ones of kind 6 and 9 are returned in their place. Kind 12
    // has no such relative, and the result is null although diaries exist.
    EXPECT_EQ(controller->diaryWithSportKind(4, athlete), mtb);
    EXPECT_EQ(controller->diaryWithSportKind(0, athlete), skiing);
    EXPECT_EQ(controller->diaryWithSportKind(12, athlete), nullptr);
}

TEST_F(DiariesTest, TheActiveDiaryFallsBackToTheOneWithMostEntries)
{
    struct Case
    {
        QList<int> counts;
        int chosen; // index into the diaries made (the athlete's first diary is not among them)
    };
    // With 3, 3 and 5 entries the third diary wins. With 3, 3 and 0 the first two tie, and the
    // older one is taken.
    const Case cases[] = {{{3, 3, 5}, 2}, {{3, 3, 0}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counts.size());
        // Drops unsaved changes and the remembered choice, so the second case cannot simply get
        // the first one's diary back.
        context->rollback();
        controller->resetActiveSportDiary();
        const auto diaries = diariesWithEntries(c.counts);
        EXPECT_EQ(controller->activeSportDiary(), diaries[c.chosen]);
        // Saved and remembered.
        EXPECT_FALSE(context->hasChanges());
        EXPECT_FALSE(platform::UserDefaults::standard().stringForKey("SelectedSportDiary").isEmpty());
        // Deletes and saves, so the next case does not count these entries along with its own.
        for (const auto &made : diaries)
            context->deleteObject(made);
        ASSERT_TRUE(context->save());
    }
}

TEST_F(DiariesTest, ARememberedDiaryDeletedButNotSavedIsReplaced)
{
    const auto diaries = diariesWithEntries({1, 2});
    // Only a saved diary has an address that lasts.
    ASSERT_TRUE(context->save());
    // The diary with fewer entries is chosen on purpose: getting it back shows that a remembered
    // choice goes before the entry count.
    controller->setActiveSportDiary(diaries[0]);
    EXPECT_EQ(controller->activeSportDiary(), diaries[0]);
    context->deleteObject(diaries[0]);
    // The deletion is merely pending, so the address could still lead to a stored diary. It must
    // be passed over all the same, and the one with two entries takes its place.
    EXPECT_EQ(controller->activeSportDiary(), diaries[1]);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("SelectedSportDiary"),
              diaries[1]->objectID()->URIRepresentation().toString());
}

} // namespace ActivityStoreControllerTests

namespace ActivityStoreControllerTests {

class ActiveDiaryListsTest : public DiariesTest
{
protected:
    void SetUp() override
    {
        DiariesTest::SetUp();
        // value(0) yields a null pointer for an empty list, which the next line turns into a clean
        // test failure.
        active = controller->allDiariesForAthlete(controller->activeAthlete()).value(0);
        ASSERT_TRUE(active);
        // Saved before it is made active, because the remembered address must be a lasting one.
        ASSERT_TRUE(context->save());
        controller->setActiveSportDiary(active);
    }

    // An entry of the active diary, `hours` after T0.
    std::shared_ptr<ASActivity> entry(double hours, double distance = 0)
    {
        auto made = controller->addActivityToDiary(active, platform::Date(workouttest::T0 + 3600 * hours));
        // A distance of 0 leaves the attribute untouched, which is how the tests make an entry
        // without a distance.
        if (distance > 0)
            made->setValueForKey(distance, "distance");
        return made;
    }

    std::shared_ptr<ASSportDiary> active;
};

TEST_F(ActiveDiaryListsTest, EntriesNewestFirstAndTheFlaggedOnes)
{
    const auto older = entry(1);
    const auto newer = entry(5);
    const auto middle = entry(3);
    // An entry of another diary is not listed.
    controller->addActivityToDiary(controller->addDiaryWithSportKind(4, controller->activeAthlete()), platform::Date(workouttest::T0));
    // Created at hours 1, 5 and 3, the entries come back as 5, 3, 1.
    EXPECT_EQ(controller->allActivitiesForActiveSportDiary(), (QList<std::shared_ptr<ASActivity>>{newer, middle, older}));
    EXPECT_FALSE(controller->flaggedActivitiesForActiveSportDiary().has_value()) << "nothing, not an empty list";
    older->setValueForKey(true, "flagged");
    newer->setValueForKey(true, "flagged");
    EXPECT_EQ(controller->flaggedActivitiesForActiveSportDiary(), (QList<std::shared_ptr<ASActivity>>{newer, older}));
}

TEST_F(ActiveDiaryListsTest, EntriesOfSimilarDistance)
{
    const auto reference = entry(1, 10000);
    const auto near = entry(2, 10250);
    entry(3, 10251);
    const auto below = entry(4, 9750);
    // 9750 and 10250 lie exactly 250 m away and are listed, 10251 is not. The reference belongs to
    // its own result, and the order is newest first.
    EXPECT_EQ(controller->activitiesWithSimilarDistanceToActivity(reference),
              (QList<std::shared_ptr<ASActivity>>{below, near, reference}));
    const auto none = entry(5);
    // Without a distance, or without an entry at all, the answer is an empty list that is present.
    const auto empty = controller->activitiesWithSimilarDistanceToActivity(none);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(controller->activitiesWithSimilarDistanceToActivity(nullptr)->isEmpty());
    const auto lonely = entry(6, 42195);
    // Once deleted, the entry no longer matches even itself. A search that finds nothing gives no
    // value, unlike the empty list above.
    context->deleteObject(lonely);
    EXPECT_FALSE(controller->activitiesWithSimilarDistanceToActivity(lonely).has_value());
}

TEST_F(ActiveDiaryListsTest, EntriesNearAPlace)
{
    const auto reference = entry(1);
    reference->setWorkout(runlogtest::northboundWorkout(20));
    const GeoRect bounds = reference->geoBounds();
    ASSERT_TRUE(reference->hasCoordinates());
    // Moves both corners north by the same amount, so the size of the rectangle and its longitudes
    // stay the same.
    const auto shifted = [&](double metresNorth) {
        GeoRect moved = bounds;
        moved.botLeft.lat += metresNorth / runlogtest::MetresPerDegree;
        moved.topRight.lat += metresNorth / runlogtest::MetresPerDegree;
        return moved;
    };
    // The reference's track is 1.9 km long: moved by 1 km the bounds still overlap.
    const auto overlapping = entry(2);
    overlapping->setGeoBounds(shifted(1000));
    const auto close = entry(3);
    // Moved by 2.4 km, the 1.9 km bounds leave a gap of about 500 m. The entry therefore counts as
    // near by distance and not by overlap, its corners being off by 4.8 km together.
    close->setGeoBounds(shifted(2400));
    const auto far = entry(4);
    far->setGeoBounds(shifted(4000));
    // Has no workout and no bounds, so it is near nothing and, used as the reference below, gets
    // an empty list.
    const auto nowhere = entry(5);
    EXPECT_TRUE(controller->isActivity(close, bounds));
    EXPECT_FALSE(controller->isActivity(far, bounds)) << "8 km at the two corners together";
    EXPECT_FALSE(controller->isActivity(nowhere, bounds));
    EXPECT_EQ(controller->activitiesNearLocationToActivity(reference),
              (QList<std::shared_ptr<ASActivity>>{close, overlapping, reference}));
    EXPECT_TRUE(controller->activitiesNearLocationToActivity(nowhere)->isEmpty());
}

TEST_F(ActiveDiaryListsTest, EquipmentByItsLastUseAndTheWorkoutTypes)
{
    EXPECT_FALSE(controller->allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(10).has_value());
    EXPECT_FALSE(controller->allWorkoutTypesForActiveSportDiary().has_value());
    // Twelve items used one after the other; "Shoes 01" once more, last of all.
    for (int i = 1; i <= 12; ++i)
        entry(i)->setEquipmentTitle(QStringLiteral("Shoes %1").arg(i, 2, 10, QLatin1Char('0')));
    // The title exists, so this entry shares the item made in the loop and makes it the latest one
    // used.
    entry(13)->setEquipmentTitle(QStringLiteral("Shoes 01"));
    const auto items = controller->allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(10);
    ASSERT_TRUE(items.has_value());
    QStringList titles;
    for (const auto &item : *items)
        titles << item->valueForKey("title").toString();
    // "Shoes 01" leads through its use at hour 13, then come 12 down to 03. A limit of 10 gives
    // these eleven titles, with "Shoes 02" left out.
    EXPECT_EQ(titles, (QStringList{"Shoes 01", "Shoes 12", "Shoes 11", "Shoes 10", "Shoes 09", "Shoes 08", "Shoes 07",
                                   "Shoes 06", "Shoes 05", "Shoes 04", "Shoes 03"}));
    // Thirteen uses but twelve items, as the one used twice is listed once.
    EXPECT_EQ(controller->allEquimpentItemsOrderedByUsageDateDescending()->size(), 12);

    entry(20)->setValueForKey(QStringLiteral("trail"), "workoutType");
    entry(21)->setValueForKey(QStringLiteral("Intervals"), "workoutType");
    entry(22)->setValueForKey(QStringLiteral("easy"), "workoutType");
    entry(23)->setValueForKey(QStringLiteral("trail"), "workoutType");
    // "trail" was used twice and appears once. The order ignores case: by character code
    // "Intervals" would come before "easy".
    EXPECT_EQ(controller->allWorkoutTypesForActiveSportDiary(), (QStringList{"easy", "Intervals", "trail"}));
}

TEST_F(ActiveDiaryListsTest, ADiaryThatCannotTakeEntriesIsForgottenAndReported)
{
    // Takes the athlete away from a diary that is already remembered as active, the state a
    // damaged or half-deleted store could leave behind.
    active->setValueForKey(QVariant(), "belongsToAthlete");
    ASSERT_TRUE(context->save());
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey("SelectedSportDiary").isEmpty());
    {
        OutputCapture quiet;
        EXPECT_THROW(controller->allActivitiesForActiveSportDiary(), platform::InternalInconsistencyException);
    }
    // The choice is forgotten before the exception leaves. Otherwise later look-ups would find the
    // same unusable diary and fail again.
    EXPECT_TRUE(platform::UserDefaults::standard().stringForKey("SelectedSportDiary").isEmpty());
    // The next look-up falls back to a usable diary.
    EXPECT_NO_THROW(controller->allActivitiesForActiveSportDiary());
    EXPECT_NE(controller->activeSportDiary(), active);
    // The report may have put up an alert, and this fixture has no clean-up of its own for
    // windows.
    ActivityStoreControllerTest::closeMessageBoxes();
}

} // namespace ActivityStoreControllerTests
