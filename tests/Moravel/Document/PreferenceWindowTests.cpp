/*
 * Runs the preferences window against doubles for the activity store, the athlete and the diaries,
 * and checks both what its controls show and what they write to the user defaults. A test usually
 * sets up the doubles and defaults, calls window() to build the controller on first use, then
 * changes a default or a control and reads the other side. Fields follow changes of the defaults,
 * so values of the doubles have to be in place before the default that makes the window read them.
 * Alerts appear with a delay, and the fixture's manual clock brings them up. The static preference
 * functions are tested on the same defaults, partly without a window.
 */
#include "Document/PreferenceController.h"
#include "HVUserDefaults.h"

#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "Services/MRDocumentServices.h"
#include "Workouts/MRActivityStoreControlling.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "ManualClockScope.h"
#include "SpeedFormatter.h"
#include "ShotSupport.h"
#include "TestSupport.h"
#include "UnitSystemScope.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace PreferenceWindowTests {

using moraveltest::runMainLoopUntil;

// A diary whose answers a test can change while the window uses it. Its date is given in plain
// seconds, where a smaller number is an older diary, and it counts as empty unless told otherwise.
class DiaryDouble : public ASSportDiary
{
public:
    DiaryDouble(std::uint64_t kind, const QString &title, double date, bool empty = true)
        : _kind(kind)
        , _title(title)
        , _date(date)
        , _empty(empty)
    {
    }
    std::uint64_t kind() const override { return _kind; }
    void setKind(std::uint64_t kind) override { _kind = kind; }
    bool isEmpty() const override { return _empty; }
    QString speedUnit() const override { return unit; }
    std::optional<double> defaultSpeed() const override
    {
        // Checked before the speed is returned, so a diary can have a speed and still fail to give
        // it.
        if (unreadable)
            throw std::runtime_error("the store is gone");
        return speed;
    }
    void setDefaultSpeed(const std::optional<double> &value) override { speed = value; }
    QString title() const override { return _title; }
    platform::Date date() const override { return platform::Date(_date); }

    QString unit = QStringLiteral("Distance");
    std::optional<double> speed;
    bool unreadable = false;

private:
    std::uint64_t _kind;
    QString _title;
    double _date;
    bool _empty;
};

// An athlete with zones set by hand. Assigning them notifies nobody: the window shows new zones
// only after a heart rate default changes or the window is shown again.
class AthleteDouble : public ASAthlete
{
public:
    void updateMaxHeartRate() override { ++updates; }
    // Any zone number other than 1 gets zone0.
    HeartRateRange heartRateRangeForZone(int zone) const override { return zone == 1 ? zone1 : zone0; }
    QList<std::shared_ptr<ASSportDiary>> sportDiaries() const override { return diaries; }

    // A range is a start and a length, not two ends: {130, 20} is shown as 130–150.
    HeartRateRange zone1;
    HeartRateRange zone0;
    QList<std::shared_ptr<ASSportDiary>> diaries;
    int updates = 0;
};

// A store that works on the athlete's own list, so additions and deletions show up when the window
// reads the diaries again.
class StoreDouble : public MRActivityStoreControlling
{
public:
    void save() override {}
    std::shared_ptr<ASSportDiary> activeSportDiary() const override { return active; }
    std::shared_ptr<ASAthlete> activeAthlete() const override { return athlete; }
    std::shared_ptr<ASSportDiary> addDiaryWithSportKind(std::uint64_t kind, const std::shared_ptr<ASAthlete> &owner) override
    {
        // An EXPECT and not an ASSERT, because an ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_EQ(owner, athlete);
        // The date 900 is later than those of the fixture's diaries (100 and 200), so a new diary
        // is the youngest.
        auto diary = std::make_shared<DiaryDouble>(kind, QStringLiteral("No Name"), 900);
        athlete->diaries.append(diary);
        return diary;
    }
    void deleteDiary(const std::shared_ptr<ASSportDiary> &diary) override
    {
        // Recorded as well as removed, so that a test can tell a refused removal, which never gets
        // here, from one carried out.
        deleted.append(diary);
        athlete->diaries.removeAll(diary);
    }

    std::shared_ptr<AthleteDouble> athlete = std::make_shared<AthleteDouble>();
    std::shared_ptr<ASSportDiary> active;
    QList<std::shared_ptr<ASSportDiary>> deleted;
};

// Builds one entry of the helper list in the form the manager takes.
QVariantMap helper(const QString &identifier, const QString &type, const QString &name, const QString &program = {})
{
    QVariantMap entry{{MRHelperApplicationsManager::IdentifierKey, identifier},
                      {MRHelperApplicationsManager::ImportTypeKey, type},
                      {MRHelperApplicationsManager::NameKey, name},
                      {MRHelperApplicationsManager::DescriptionKey, QStringLiteral("descGPSBabel")}};
    // Without a program the key is missing altogether, rather than present with an empty text.
    if (!program.isEmpty())
        entry.insert(MRHelperApplicationsManager::ProgramKey, program);
    return entry;
}

// The key ends in the import type, the same "launch" that the listed programs carry.
const QString LaunchDefault = QStringLiteral("MRSelectedHelperApplicationForlaunch");
const QString BonjourDefault = QStringLiteral("MRSelectedHelperApplicationForbonjour");

// A preferences window of its own over an athlete with two diaries (the older one last in the
// store's list) and a helper list with two programs and no phone application.
class PreferenceWindowTest : public ::testing::Test
{
public:
    // Prepares the surroundings but does not build the window. A test can still change defaults or
    // units, which the window reads when it is built.
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // A choice left in the defaults would hide that the first listed program becomes the
        // chosen one.
        for (const QString &key : {LaunchDefault, BonjourDefault})
            platform::UserDefaults::standard().removeObjectForKey(key);
        MRActivityStoreControlling::setSharedStoreController(store);
        // The younger diary comes first here, so a window that kept the store's order would fail
        // the test for oldest first.
        store->athlete->diaries = {running, cycling};
        MRHelperApplicationsManager::setSharedManager(std::make_shared<MRHelperApplicationsManager>(QList<QVariantMap>{
            helper(QStringLiteral("org.gpsbabel"), QStringLiteral("launch"), QStringLiteral("GPSBabel"), QStringLiteral("gpsbabel")),
            helper(QStringLiteral("org.qms"), QStringLiteral("launch"), QStringLiteral("QMapShack"), QStringLiteral("qmapshack")),
        }));
    }

    // The controller goes before the store and the helper manager are withdrawn, because it works
    // with both. Some tests close the window themselves or never build one, hence the checks.
    void TearDown() override
    {
        if (controller && !controller->isClosed())
            controller->close();
        if (controller)
            controller->hide();
        controller.reset();
        MRHelperApplicationsManager::setSharedManager(nullptr);
        MRActivityStoreControlling::setSharedStoreController(nullptr);
        for (const QString &key : {LaunchDefault, BonjourDefault})
            platform::UserDefaults::standard().removeObjectForKey(key);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // Builds the window at the first call and returns the same one afterwards. What it should find
    // on loading has to be set before that call.
    PreferenceController &window()
    {
        if (!controller) {
            controller = std::make_shared<PreferenceController>();
            controller->loadNib();
        }
        return *controller;
    }

    // Moves the manual clock by 0.2 seconds at each poll, so that a delayed alert comes due.
    // Returns null if no dialog with the text turns up before the wait gives up.
    QDialog *waitForDialog(const QString &text)
    {
        QDialog *shown = nullptr;
        runMainLoopUntil([&] {
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(text)) != nullptr;
        });
        return shown;
    }

    // Presses the default button and waits until the dialog is gone. Otherwise a later search for
    // the same text could find the old dialog. The ASSERTs leave this helper only, not the test
    // that called it.
    void answer(QDialog *dialog, const QString &text)
    {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("defaultButton"));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(text) == nullptr; }));
    }

    // Declared first, so it is in place before the other members are made and is destroyed after
    // them.
    ManualClockScope clock;
    QString previousMainBundle;
    // Saved last, made first: the list shows it first.
    std::shared_ptr<DiaryDouble> running = std::make_shared<DiaryDouble>(5, QStringLiteral("Running"), 200);
    // The only diary here that holds activities, and the older of the two although it is second in
    // the store.
    std::shared_ptr<DiaryDouble> cycling = std::make_shared<DiaryDouble>(1, QStringLiteral("Cycling"), 100, false);
    std::shared_ptr<StoreDouble> store = std::make_shared<StoreDouble>();
    std::shared_ptr<PreferenceController> controller;
    UserDefaultScope speedUnits{QStringLiteral("MRSpeedUnits"), QStringLiteral("Distance")};
    // Both heart rates start at 0, which the window treats as not set, so each test begins without
    // a zone.
    UserDefaultScope maxHeartRate{QStringLiteral("HRMax"), qint64(0)};
    UserDefaultScope restingHeartRate{QStringLiteral("HRRest"), qint64(0)};
};

TEST_F(PreferenceWindowTest, EveryPaneComesWithItsToolbarItemAndAShorterPaneKeepsTheTopEdge)
{
    PreferenceController &prefs = window();
    const QStringList panes{QStringLiteral("prefsGeneral"), QStringLiteral("prefsPersonal"), QStringLiteral("prefsiPod"),
                            QStringLiteral("prefsSync"), QStringLiteral("prefsAdvanced")};
    ASSERT_NE(prefs.preferencesToolbar(), nullptr);
    EXPECT_EQ(prefs.preferencesToolbar()->itemIdentifiers(), panes);
    EXPECT_FALSE(prefs.preferencesToolbar()->allowsUserCustomization());
    EXPECT_EQ(prefs.preferencePane(), QStringLiteral("prefsGeneral"));

    // The two panes are found by measuring, so the test does not depend on which pane is the
    // tallest. The check after the loop makes sure that the switch really changes the height.
    QString tallest = panes.first(), shortest = panes.first();
    for (const QString &pane : panes) {
        ASSERT_NE(prefs.paneViewForIdentifier(pane), nullptr) << pane.toStdString();
        if (prefs.paneSizeForIdentifier(pane).height() > prefs.paneSizeForIdentifier(tallest).height())
            tallest = pane;
        if (prefs.paneSizeForIdentifier(pane).height() < prefs.paneSizeForIdentifier(shortest).height())
            shortest = pane;
    }
    ASSERT_NE(tallest, shortest);

    prefs.setPreferencePane(tallest);
    // Moved away from its first position, so that a window which jumped back on a pane change
    // would be noticed.
    prefs.move(140, 230);
    const QRect tall = prefs.geometry();
    prefs.setPreferencePane(shortest);
    const QRect low = prefs.geometry();
    EXPECT_EQ(prefs.centralWidget(), prefs.paneViewForIdentifier(shortest));
    EXPECT_EQ(low.top(), tall.top()) << "the top edge stays";
    EXPECT_EQ(low.left(), tall.left());
    // The window loses exactly the difference of the panes, as the toolbar and the rest keep their
    // height: with panes of 400 and 250 it becomes 150 lower.
    EXPECT_EQ(tall.height() - low.height(),
              prefs.paneSizeForIdentifier(tallest).height() - prefs.paneSizeForIdentifier(shortest).height());
    EXPECT_EQ(low.width(), prefs.paneSizeForIdentifier(shortest).width());

    // The pane that left stays the controller's; an unknown identifier changes nothing; none
    // empties the window.
    ASSERT_NE(prefs.paneViewForIdentifier(tallest), nullptr);
    // An unknown identifier leaves the pane and the geometry as they were, whereas the null string
    // further down takes the pane out.
    prefs.setPreferencePane(QStringLiteral("prefsNone"));
    EXPECT_EQ(prefs.preferencePane(), shortest);
    EXPECT_EQ(prefs.geometry(), low);
    prefs.setPreferencePane(QString());
    EXPECT_EQ(prefs.centralWidget(), nullptr);
    EXPECT_TRUE(prefs.preferencePane().isNull());
    prefs.setPreferencePane(tallest);
    // The position has to survive the time without a pane too.
    EXPECT_EQ(prefs.geometry().top(), tall.top());
}

TEST_F(PreferenceWindowTest, ActivatingTheSyncPaneShowsItAndSelectsItsItem)
{
    PreferenceController &prefs = window();
    prefs.activateWithPane(QStringLiteral("prefsSync"));
    EXPECT_TRUE(static_cast<QWidget &>(prefs).isVisible());
    EXPECT_EQ(prefs.centralWidget(), prefs.paneViewForIdentifier(QStringLiteral("prefsSync")));
    EXPECT_EQ(prefs.preferencesToolbar()->selectedItemIdentifier(), QStringLiteral("prefsSync"));

    // A toolbar item shows its own pane.
    prefs.showPreferencePane(prefs.preferencesToolbar()->itemWithIdentifier(QStringLiteral("prefsiPod")));
    EXPECT_EQ(prefs.preferencePane(), QStringLiteral("prefsiPod"));
}

TEST_F(PreferenceWindowTest, TheZoneTextFollowsTheHeartRatesAlsoInAReopenedWindow)
{
    PreferenceController &prefs = window();
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("-")) << "no maximum heart rate yet";

    // The zones are set before the defaults, because it is the change of a default that makes the
    // window read them.
    store->athlete->zone1 = {130, 20};
    store->athlete->zone0 = {110, 20};
    platform::UserDefaults::standard().setInteger(60, QStringLiteral("HRRest"));
    platform::UserDefaults::standard().setInteger(190, QStringLiteral("HRMax"));
    // 130 + 20 = 150 and 110 + 20 = 130.
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("130–150 bpm (recovery 110–130 bpm)"));
    // A length of 0 marks a zone as unknown, and then the other one is not shown either.
    store->athlete->zone0 = {110, 0};
    platform::UserDefaults::standard().setInteger(180, QStringLiteral("HRMax"));
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("-")) << "one unknown zone is enough";

    // The user closes the window: its observations end with it.
    prefs.activateWithPane(QStringLiteral("prefsPersonal"));
    // The cast selects QWidget's own close(), which is how a user's closing arrives, instead of
    // the controller's function of the same name.
    static_cast<QWidget &>(prefs).close();
    EXPECT_TRUE(prefs.isClosed());
    // Both zones are known again, so a window that still observed the defaults would now show
    // 130–150 in place of the dash.
    store->athlete->zone0 = {100, 30};
    platform::UserDefaults::standard().setInteger(185, QStringLiteral("HRMax"));
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("-"));

    // Shown again, it shows the values as they are and follows their changes.
    prefs.activateWithPane(QStringLiteral("prefsPersonal"));
    EXPECT_FALSE(prefs.isClosed());
    // What changed while the window was closed shows as soon as it opens, without another change
    // of a default: 100 + 30 = 130.
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("130–150 bpm (recovery 100–130 bpm)"));
    store->athlete->zone1 = {140, 10};
    platform::UserDefaults::standard().setInteger(65, QStringLiteral("HRRest"));
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("140–150 bpm (recovery 100–130 bpm)"));
    // The athlete still has both zones. The missing resting heart rate alone hides them.
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("HRRest"));
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("-")) << "no resting heart rate any more";

    // The diary controls follow the selection again as well.
    prefs.diariesListView()->setCurrentRow(1);
    EXPECT_EQ(prefs.sportKindMenu()->currentData().toInt(), 5);

    prefs.estimateMaxHeartrate(nullptr);
    EXPECT_EQ(store->athlete->updates, 1);
}

// The athlete always has zones (its maximum is estimated when none is stored); the pane shows
// one only beside a maximum and a resting heart rate that are both set.
TEST_F(PreferenceWindowTest, NoZoneWhileTheMaximumOrTheRestingHeartRateIsZero)
{
    struct Case
    {
        const char *what;
        qint64 maximum;
        qint64 resting;
        QString zone;
    };
    // The zones stay the same for all cases, so the two defaults alone decide. With both set, 147
    // + 11 = 158 and 70 + 77 = 147 give the text.
    const Case cases[] = {
        {"neither set", 0, 0, QStringLiteral("-")},
        {"no resting heart rate", 180, 0, QStringLiteral("-")},
        {"no maximum", 0, 70, QStringLiteral("-")},
        {"both set", 180, 70, QStringLiteral("147–158 bpm (recovery 70–147 bpm)")},
    };
    store->athlete->zone1 = {147, 11};
    store->athlete->zone0 = {70, 77};
    PreferenceController &prefs = window();
    prefs.activateWithPane(QStringLiteral("prefsPersonal"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The window follows each of the two writes, but only the text after both belongs to the
        // case.
        platform::UserDefaults::standard().setInteger(c.maximum, QStringLiteral("HRMax"));
        platform::UserDefaults::standard().setInteger(c.resting, QStringLiteral("HRRest"));
        EXPECT_EQ(prefs.arobicZoneInfoField()->text(), c.zone);
        // The distance from the start of the array is the case's index, 0 to 3, and gives each
        // picture its own name. This needs c to be a reference, since a copy would not lie in the
        // array.
        moraveltest::saveShot(&static_cast<QWidget &>(prefs), QStringLiteral("preferences-personal-zone-%1").arg(&c - cases));
    }
    // Back to none: the zone goes with it.
    platform::UserDefaults::standard().setInteger(0, QStringLiteral("HRMax"));
    EXPECT_EQ(prefs.arobicZoneInfoField()->text(), QStringLiteral("-"));
}

TEST_F(PreferenceWindowTest, TheBodyHeightKeepsItsCentimetresAndLeavingTheFieldWritesNothing)
{
    // The expected texts are in metres, so the test must not depend on the units of the machine it
    // runs on.
    UnitSystemScope metric(true);
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString key = QStringLiteral("MRBodyHeight");
    // The invalid variant means that no height is stored, which leaves the registered 1.75 as the
    // only source.
    UserDefaultScope stored{key, QVariant()};
    // The application's registered height; the user has stored none.
    defaults.registerDefaults({{key, 1.75}});
    PreferenceController &prefs = window();
    prefs.activateWithPane(QStringLiteral("prefsPersonal"));
    QLineEdit *field = prefs.bodyHeightTextField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("1.75 m"));
    moraveltest::saveShot(&static_cast<QWidget &>(prefs), QStringLiteral("preferences-personal"));
    // Leaving the field as it is (focus to another field, Return, closing the window).
    emit field->editingFinished();
    static_cast<QWidget &>(prefs).close();
    // The stored values have to be looked at directly: a lookup gives 1.75 whether the height was
    // written or just registered.
    EXPECT_FALSE(defaults.persistentDomain().contains(key)) << "nothing was typed, nothing is written";
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), 1.75);

    prefs.activateWithPane(QStringLiteral("prefsPersonal"));
    field->setText(QStringLiteral("1.82"));
    // setText does not send this signal, so the end of the edit has to be announced separately.
    emit field->editingFinished();
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), 1.82);
    // The accepted number is written back into the field with its unit.
    EXPECT_EQ(field->text(), QStringLiteral("1.82 m"));
}

TEST_F(PreferenceWindowTest, DefaultSpeedComesFromTheActiveDiaryElseFromTheSpeedUnit)
{
    struct Case
    {
        const char *name;
        const char *units;
        bool diary;
        std::optional<double> speed;
        bool unreadable;
        double expected;
    };
    // The diary's own speed wins over the unit. Without a diary, with a speed of 0 or with a diary
    // that throws, the value follows the unit: 5.555555 for distance and 3.030303 for time. The
    // last case stores 4.2 and still expects 3.030303, so the exception must be caught and not
    // passed on.
    const Case cases[] = {
        {"no diary, distance", "Distance", false, std::nullopt, false, 5.555555},
        {"no diary, pace", "Time", false, std::nullopt, false, 3.030303},
        {"a diary's own speed", "Time", true, 4.2, false, 4.2},
        {"a speed of 0 is none", "Distance", true, 0.0, false, 5.555555},
        {"a diary that cannot be read", "Time", true, 4.2, true, 3.030303},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().setString(QString::fromLatin1(c.units), QStringLiteral("MRSpeedUnits"));
        running->speed = c.speed;
        running->unreadable = c.unreadable;
        store->active = c.diary ? running : nullptr;
        EXPECT_DOUBLE_EQ(PreferenceController::sharedInstance()->defaultSpeedValue(), c.expected);
        // The kind depends on the unit alone, 3 for time and 5 for distance, whether or not there
        // is an active diary.
        EXPECT_EQ(PreferenceController::defaultSportActivityType(), std::uint64_t(QLatin1String(c.units) == QLatin1String("Time") ? 3 : 5));
    }
    running->unreadable = false;
}

TEST_F(PreferenceWindowTest, TheDiariesAreListedOldestFirstAndTheirKindSetsTheSpeedUnit)
{
    PreferenceController &prefs = window();
    ASSERT_EQ(prefs.sportDiaries().size(), 2);
    // The date 100 comes before 200, although the store lists this diary second.
    EXPECT_EQ(prefs.sportDiaries().first(), cycling);
    EXPECT_EQ(prefs.diariesListView()->item(0)->text(), QStringLiteral("Cycling"));
    EXPECT_EQ(prefs.selectedDiary(), cycling);
    ASSERT_EQ(prefs.sportKindMenu()->count(), 15);
    // The menu's entries carry their kind as data, and the last of the 15 is kind 14.
    EXPECT_EQ(prefs.sportKindMenu()->itemData(14).toInt(), 14);
    EXPECT_EQ(prefs.sportKindMenu()->currentData().toInt(), 1);

    // Choosing kind 3 for a diary that reads its speeds as pace.
    prefs.diariesListView()->setCurrentRow(1);
    running->unit = QStringLiteral("Time");
    running->speed = 1000.0 / 300; // 5:00 per kilometre
    prefs.sportKindMenu()->setCurrentIndex(prefs.sportKindMenu()->findData(3));
    // Setting the index in code is not a choice made by the user, so the step that takes the
    // choice over is called here.
    prefs.takeSelectedSportKind();
    EXPECT_EQ(running->kind(), 3u);
    // The default was "Distance" until now. The diary's own unit replaces it, and the speed field
    // is then written as a pace with a colon.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("MRSpeedUnits")), QStringLiteral("Time"));
    EXPECT_EQ(prefs.baseSpeedTextField()->text(), SpeedFormatter::stringForDouble(1000.0 / 300, SpeedFormatter::Pace));
    EXPECT_TRUE(prefs.baseSpeedTextField()->text().contains(QLatin1Char(':'))) << prefs.baseSpeedTextField()->text().toStdString();
}

TEST_F(PreferenceWindowTest, RemovingADiaryIsRefusedWhileItHasActivitiesOrIsTheLast)
{
    PreferenceController &prefs = window();
    // The cycling diary holds activities.
    prefs.selectDiary(cycling);
    prefs.removeSportActivityDiary(nullptr);
    QDialog *refusal = waitForDialog(QStringLiteral("The diary cannot be removed"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_NE(moraveltest::visibleDialogShowing(QStringLiteral("holds activities")), nullptr);
    answer(refusal, QStringLiteral("The diary cannot be removed"));
    EXPECT_TRUE(store->deleted.isEmpty());

    // The empty running diary goes.
    prefs.selectDiary(running);
    prefs.removeSportActivityDiary(nullptr);
    // An empty diary that is not the last goes at once, without a question to answer.
    EXPECT_EQ(store->deleted, QList<std::shared_ptr<ASSportDiary>>{running});
    EXPECT_EQ(prefs.sportDiaries(), QList<std::shared_ptr<ASSportDiary>>{cycling});

    // An empty last diary stays as well.
    store->athlete->diaries = {running};
    // The window works on its own list of diaries and has to be told that the store's list was
    // replaced.
    prefs.reloadDiaries();
    prefs.removeSportActivityDiary(nullptr);
    refusal = waitForDialog(QStringLiteral("The last diary cannot be removed"));
    ASSERT_NE(refusal, nullptr);
    answer(refusal, QStringLiteral("The last diary cannot be removed"));
    // The one deletion is the earlier one. The refused attempt added none.
    EXPECT_EQ(store->deleted.size(), 1);

    // A new diary is of kind 3 and comes selected.
    prefs.addSportActivityDiary(nullptr);
    // The running diary and the new one.
    ASSERT_EQ(prefs.sportDiaries().size(), 2);
    EXPECT_EQ(prefs.selectedDiary()->kind(), 3u);
    EXPECT_EQ(prefs.selectedDiary()->title(), QStringLiteral("No Name"));
}

TEST_F(PreferenceWindowTest, HelperMenusOfferTheListedApplicationsAndRememberTheChoice)
{
    PreferenceController &prefs = window();
    QComboBox *helpers = prefs.helperApplicationsMenu();
    ASSERT_EQ(helpers->count(), 2);
    EXPECT_EQ(helpers->itemText(0), QStringLiteral("GPSBabel"));
    EXPECT_EQ(helpers->currentData().toString(), QStringLiteral("org.gpsbabel"));
    // The first listed becomes the chosen one.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(LaunchDefault), QStringLiteral("org.gpsbabel"));
    // Both entries name the same description, so the different beginnings of the two texts come
    // from each entry's program.
    EXPECT_TRUE(prefs.descriptionForHelperApplication().startsWith(QStringLiteral("gpsbabel reads")));
    EXPECT_EQ(prefs.iPhoneApplicationsMenu()->count(), 0) << "no phone application is listed";
    EXPECT_TRUE(prefs.descriptionForIphoneApplication().isNull());

    helpers->setCurrentIndex(1);
    // Setting the index only changes the display. This call stores the identifier that belongs to
    // the entry.
    prefs.takeHelperApplication(helpers);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(LaunchDefault), QStringLiteral("org.qms"));
    EXPECT_EQ(PreferenceController::helperApplicationIdentifier(), QStringLiteral("org.qms"));
    EXPECT_TRUE(prefs.descriptionForHelperApplication().startsWith(QStringLiteral("qmapshack reads")));
}

TEST_F(PreferenceWindowTest, UnitsAndExportKindReadAndWriteTheirDefaults)
{
    UserDefaultScope units{QStringLiteral("MRMeasurementUnits"), QStringLiteral("Inches")};
    UserDefaultScope kind{QStringLiteral("MRiPodExportKind"), QStringLiteral("MRiPodExportAsNotes")};
    // The index 1 stands for inches and for notes, the index 0 for centimetres and for nano maps.
    EXPECT_EQ(PreferenceController::measurementUnit(), 1);
    EXPECT_EQ(PreferenceController::kindOfiPodExport(), 1);
    PreferenceController::setMeasurementUnit(0);
    PreferenceController::setKindOfiPodExport(0);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("MRMeasurementUnits")), QStringLiteral("Centimeters"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("MRiPodExportKind")), QStringLiteral("MRiPodExportAsNanoMaps"));
    // An index outside the menu is taken as 1. The values were set to 0 just before, so this write
    // has to change them.
    PreferenceController::setMeasurementUnit(7);
    PreferenceController::setKindOfiPodExport(7);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("MRMeasurementUnits")), QStringLiteral("Inches"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("MRiPodExportKind")), QStringLiteral("MRiPodExportAsNotes"));

    UserDefaultScope skipped{PreferenceController::ImportIgnoreDatesKey, QVariantList{1.0}};
    window().resetHiddenImportDates(nullptr);
    // The key is removed as a whole, so the lookup gives an invalid variant rather than an empty
    // list.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(PreferenceController::ImportIgnoreDatesKey).isValid());
}

// Without a stored choice the units menu shows what every distance is shown in: the locale's
// system, metric for a locale that has none of its own.
TEST_F(PreferenceWindowTest, WithoutAChoiceTheUnitsAreTheOnesDistancesAreShownIn)
{
    // The invalid variant takes away a stored choice, so that the locale decides.
    UserDefaultScope units{QStringLiteral("MRMeasurementUnits"), QVariant()};
    // A default-constructed locale is the current default, kept here to be put back at the end.
    const QLocale before;
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        QLocale::setDefault(QLocale(language));
        // The metric setting is cached, so the cache has to be dropped after every change of the
        // locale. Otherwise the answer for the previous locale would stay.
        HVUserDefaultsResetCaches();
        // First the menu has to agree with what distances are shown in, then both have to be
        // metric. The first check alone would pass if both were wrong in the same way.
        EXPECT_EQ(PreferenceController::measurementUnit(), HVUserDefaultsIsMetric() ? 0 : 1) << language;
        EXPECT_EQ(PreferenceController::measurementUnit(), 0) << language;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    HVUserDefaultsResetCaches();
    EXPECT_EQ(PreferenceController::measurementUnit(), 1);
    EXPECT_FALSE(HVUserDefaultsIsMetric());
    QLocale::setDefault(before);
    // Dropped once more after the locale is back, or later tests would still measure in the units
    // of the United States.
    HVUserDefaultsResetCaches();
}

} // namespace PreferenceWindowTests
