// The diary window as a window: reopening at launch, coalesced updates, the flagged badge, the
// diaries list, Ctrl+1 to Ctrl+3, selecting from outside, hiding and showing.

#include "DiaryTestSupport.h"

#include "HVArrayController.h"
#include "HVUserDefaults.h"

#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QKeyEvent>
#include <QLabel>

using namespace diarytest;

namespace DiaryWindowControllerWindowTests {

// Plays user actions on the diary window and reads the outcome back from its controllers, its
// fields and the store. A typical test creates entries, calls show(), acts on the window and
// checks the selection, the list or a text. Delayed work is tested by stepping the time with
// advance() to just before and just after the delay, so the size and order of those steps matter.
// User defaults and the shared controller are process-wide, so TearDown resets them for the next
// test.
class Window : public DiaryTest
{
protected:
    void TearDown() override
    {
        // These values would outlive the test: a front flag left set would make a later reopening
        // test start from the wrong state. They are reset before the base class takes down its own
        // objects.
        HVUserDefaults::standardUserDefaults()->setBool(false, DiaryWindowController::DiaryWindowIsFrontKey);
        platform::UserDefaults::standard().removeObjectForKey(DiaryWindowController::DataViewSwitcherKey);
        DiaryWindowController::setSharedInstance(nullptr);
        DiaryTest::TearDown();
    }
};

// Counts how often it is brought to the front.
class CountingDiary : public DiaryWindowController
{
public:
    // Counts first and then forwards, so the window really opens and isVisible() can be checked as
    // well as the number of calls.
    void orderWindowFront(QObject *sender) override
    {
        ++fronted;
        DiaryWindowController::orderWindowFront(sender);
    }
    int fronted = 0;
};

TEST_F(Window, TheDiaryReopensOnceASecondAfterTheLastRequestWhenItWasInFront)
{
    // openDiaryWindowIfNeeded() is static and acts on the shared instance, so the counting
    // controller has to be installed there before the first request.
    auto counting = std::make_shared<CountingDiary>();
    counting->setStoreController(store);
    DiaryWindowController::setSharedInstance(counting);

    // With the flag off the request is refused, and two seconds, twice the delay, show that
    // nothing was scheduled either.
    HVUserDefaults::standardUserDefaults()->setBool(false, DiaryWindowController::DiaryWindowIsFrontKey);
    EXPECT_FALSE(DiaryWindowController::openDiaryWindowIfNeeded());
    advance(2);
    EXPECT_EQ(counting->fronted, 0);

    HVUserDefaults::standardUserDefaults()->setBool(true, DiaryWindowController::DiaryWindowIsFrontKey);
    // Requests come at 0 s and 0.6 s. At 1.2 s the first would be due, but only 0.6 s have passed
    // since the second, so the count is still 0. At 1.7 s the second is 1.1 s old and the window
    // comes to the front.
    EXPECT_TRUE(DiaryWindowController::openDiaryWindowIfNeeded());
    advance(0.6);
    EXPECT_TRUE(DiaryWindowController::openDiaryWindowIfNeeded());
    advance(0.6);
    EXPECT_EQ(counting->fronted, 0) << "the second request started the second again";
    advance(0.5);
    EXPECT_EQ(counting->fronted, 1);
    // Two further seconds show that neither request is left over to bring the window forward
    // again.
    advance(2);
    EXPECT_EQ(counting->fronted, 1);
    EXPECT_TRUE(counting->isVisible());
    counting->hide();
}

TEST_F(Window, TenSelectionChangesGiveOneUpdate)
{
    QList<std::shared_ptr<ASActivity>> entries;
    // The entries lie one day apart, so each has its own date and the last one is also the latest.
    for (int i = 0; i < 10; ++i)
        entries << entry(at("2024-05-01T10:00:00").addingTimeInterval(i * 86400.0));
    show();
    int updates = 0;
    // The graph callback stands for the whole update: it is replaced after show(), so only calls
    // from here on are counted.
    window->workoutGraphSetContent = [&](const std::shared_ptr<MRWorkout> &) { ++updates; };
    for (const auto &e : entries) {
        window->setSelectedEntries({e});
        // Changes follow each other by 10 ms, closer than the update delay, so each one has to
        // push the pending update back.
        clock.advanceSeconds(0.01);
    }
    // The last change is now 0.01 + 0.05 = 0.06 s old and no update may have run. The next step
    // makes it 0.16 s, by which time exactly one must have.
    advance(0.05);
    EXPECT_EQ(updates, 0) << "not before the delay after the last change";
    advance(0.1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(window->selectedActivity(), entries.last());
    EXPECT_TRUE(window->selectionStatusField()->text().contains(QStringLiteral("1")));
}

TEST_F(Window, FlaggingTheSelectedEntryUpdatesTheBadgeAtOnce)
{
    const auto e = entry(at("2024-05-01T10:00:00"));
    show();
    window->setSelectedEntries({e});
    const auto flagged = window->sourceListItemWithIdentifier(QStringLiteral("flagged"), nullptr);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->badgeValue, 0);
    // No time is advanced between this change and the check, so the badge has to follow the change
    // itself and not a delayed update.
    e->setValueForKey(true, QStringLiteral("flagged"));
    // The item is looked up again instead of reusing the earlier pointer, so the check also holds
    // if the list has replaced its items.
    EXPECT_EQ(window->sourceListItemWithIdentifier(QStringLiteral("flagged"), nullptr)->badgeValue, 1);
}

TEST_F(Window, ANewDiaryClearsTheChoiceAndTheActiveDiaryIsChosenHalfASecondLater)
{
    show();
    ASSERT_EQ(window->selectedDiary(), diary);
    ASSERT_FALSE(window->sportDiariesArrayController()->selectionIndexes().isEmpty());
    store->addDiaryWithSportKind(4, athlete);
    // Pending changes are processed by hand so that the array controller learns of the new diary
    // now, before any time passes.
    context->processPendingChanges();
    // Both diaries are listed but none is chosen: the empty choice is a state of its own that
    // lasts until the delayed selection.
    EXPECT_TRUE(window->sportDiariesArrayController()->selectionIndexes().isEmpty());
    EXPECT_EQ(window->sportDiariesArrayController()->arrangedObjects().size(), 2);
    advance(0.3);
    EXPECT_TRUE(window->sportDiariesArrayController()->selectionIndexes().isEmpty());
    // The two steps add up to 0.6 s and so cross the half second, while 0.3 s alone did not. The
    // diary chosen is the one that was active, not the one just added.
    advance(0.3);
    ASSERT_EQ(window->sportDiariesArrayController()->selectedObjects().size(), 1);
    EXPECT_EQ(window->sportDiariesArrayController()->selectedObjects().first(), diary);
}

TEST_F(Window, ChoosingAnotherDiaryListsItsEntries)
{
    const auto running = entry(at("2024-05-01T10:00:00"));
    const auto biking = store->addDiaryWithSportKind(4, athlete);
    const auto ride = entry(at("2024-05-02T10:00:00"), biking);
    show();
    EXPECT_EQ(window->filteredDiaryEntries(), QList<std::shared_ptr<ASActivity>>{running});
    // Choosing in the array controller is the only action here. The store's active diary, the
    // entry list and the popup must all follow without time being advanced.
    window->sportDiariesArrayController()->setSelectedObjects({biking});
    EXPECT_EQ(store->activeSportDiary(), biking);
    EXPECT_EQ(window->filteredDiaryEntries(), QList<std::shared_ptr<ASActivity>>{ride});
    EXPECT_EQ(window->activeDiaryPopupButton()->currentText(), biking->title());
}

TEST_F(Window, CtrlOneToThreeSwitchTheDataViewAndOtherKeysDoNot)
{
    show();
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        int segment;
    };
    // The rows share one window and run in order. The third leaves segment 0 selected, and the
    // unhandled rows after it expect that same 0, so moving a row changes what the later ones must
    // expect.
    const Case cases[] = {
        {Qt::Key_3, Qt::ControlModifier, true, 2},
        {Qt::Key_2, Qt::ControlModifier, true, 1},
        {Qt::Key_1, Qt::ControlModifier, true, 0},
        {Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, false, 0},
        {Qt::Key_3, Qt::ControlModifier | Qt::MetaModifier, false, 0},
        {Qt::Key_4, Qt::ControlModifier, false, 0},
        {Qt::Key_3, Qt::NoModifier, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.key));
        // Qt's key codes for digits equal their character codes, so Key_3 also yields the event
        // text "3".
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(QChar(char(c.key))));
        EXPECT_EQ(window->performKeyEquivalent(&event), c.handled);
        EXPECT_EQ(window->dataViewSwitcher()->selectedSegment(), c.segment);
        EXPECT_EQ(window->selectedDataViewIndex(), unsigned(c.segment));
    }
}

// A stored view that does not exist opens the details view, and the switcher says so.
TEST_F(Window, AStoredViewOutOfRangeOpensTheDetails)
{
    // Written before show(), because the stored view is read when the window opens. The switcher
    // has three segments, so 99 names none of them.
    platform::UserDefaults::standard().setInteger(99, DiaryWindowController::DataViewSwitcherKey);
    show();
    EXPECT_EQ(window->selectedDataViewIndex(), unsigned(DiaryWindowController::DetailsView));
    EXPECT_EQ(window->dataViewSwitcher()->selectedSegment(), 0);
    // A negative number is the other way out of range. The index is compared as unsigned, where -4
    // passed through unchecked would be a huge number, not the details view.
    platform::UserDefaults::standard().setInteger(-4, DiaryWindowController::DataViewSwitcherKey);
    EXPECT_EQ(window->selectedDataViewIndex(), unsigned(DiaryWindowController::DetailsView));
}

TEST_F(Window, SelectingFromOutsideNeedsTheWindowShown)
{
    const auto biking = store->addDiaryWithSportKind(4, athlete);
    const auto ride = entry(at("2024-05-02T10:00:00"), biking);
    window->setSelectedActivity(ride);
    EXPECT_EQ(store->activeSportDiary(), diary) << "hidden: not even the diary changes";
    show();
    // The same call now works: the diary switches at once, while the entry's selection is checked
    // after 0.2 s. Passing null afterwards clears the selection without a wait.
    window->setSelectedActivity(ride);
    EXPECT_EQ(store->activeSportDiary(), biking);
    advance(0.2);
    EXPECT_EQ(window->selectedActivity(), ride);
    window->setSelectedActivity(nullptr);
    EXPECT_TRUE(window->selectedActivities().isEmpty());
}

TEST_F(Window, OfEntriesWithTheSameLatestDateTheFirstSelectedIsTheSelectedEntry)
{
    const auto a = entry(at("2024-05-02T10:00:00"));
    const auto b = entry(at("2024-05-02T10:00:00"));
    const auto older = entry(at("2024-05-01T10:00:00"));
    show();
    window->setSelectedEntries({older, b, a});
    const auto selected = window->selectedActivities();
    ASSERT_EQ(selected.size(), 3);
    // The order in which the selection comes back is not assumed. If it is older, b, a, the
    // expected entry is b; if it is a, b, older, it is a.
    EXPECT_EQ(window->selectedActivity(), selected.first() == older ? selected[1] : selected.first());
    EXPECT_NE(window->selectedActivity(), older);
}

TEST_F(Window, HidingAndShowingKeepsTheSelectionAndTheFilter)
{
    const auto flagged = entry(at("2024-05-02T10:00:00"));
    flagged->setValueForKey(true, QStringLiteral("flagged"));
    // This unflagged entry is what makes the filter visible: without it the list would look the
    // same filtered or not.
    entry(at("2024-05-01T10:00:00"));
    show();
    window->filterWithRepresentedObject(QStringLiteral("flagged"), QStringLiteral("flagged"));
    window->setSelectedEntries({flagged});
    window->performClose(nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isClosed()) << "closing hides the window, the controller lives on";
    // The cleared flag means that openDiaryWindowIfNeeded() would not bring back a diary the user
    // had closed.
    EXPECT_FALSE(HVUserDefaults::standardUserDefaults()->boolForKey(DiaryWindowController::DiaryWindowIsFrontKey));
    window->orderWindowFront(nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->filteredDiaryEntries(), QList<std::shared_ptr<ASActivity>>{flagged});
    EXPECT_EQ(window->selectedActivity(), flagged);
}

TEST_F(Window, TheSelectionLineCountsEntriesAndDistances)
{
    show();
    // Called directly so that the line is filled in without waiting for a delayed update. With no
    // entries at all it shows the "no selection" text.
    window->updateSelectionInfo();
    EXPECT_EQ(window->selectionStatusField()->text(), window->localizedStringForKey(QStringLiteral("noSelection")));
    const auto e = entry(at("2024-05-02T10:00:00"));
    e->setValueForKey(5000.0, QStringLiteral("distance"));
    advance(0.2);
    // One entry exists but none is selected, which must give the counts and not the "no selection"
    // text. Only the part up to the bracket is compared, so the wording of the distances stays
    // open.
    window->setSelectedEntries({});
    advance(0.2);
    const QString text = window->selectionStatusField()->text();
    EXPECT_TRUE(text.startsWith(window->localizedStringForKey(QStringLiteral("selection")) + QStringLiteral(": 0 of 1 (")))
        << text.toStdString();
}

TEST_F(Window, TheToolbarHoldsTheDiaryPopupTheSwitcherAndPublish)
{
    show();
    ASSERT_TRUE(window->toolbar());
    EXPECT_FALSE(window->toolbar()->allowsUserCustomization());
    QStringList identifiers;
    for (const auto *item : window->toolbar()->items())
        identifiers << item->itemIdentifier();
    // The order counts, and the identifiers must match to the letter, odd spelling included. A
    // flexible space stands on either side of the switcher.
    EXPECT_EQ(identifiers, (QStringList{QStringLiteral("MRRunLogToolbarDiariesMenuIdentier"),
                                        platform::Toolbar::FlexibleSpaceItemIdentifier,
                                        QStringLiteral("MRRunLogToolbarSwitchControlIdentier"),
                                        platform::Toolbar::FlexibleSpaceItemIdentifier,
                                        QStringLiteral("MRRunLogToolbarPublishIdentier")}));
    EXPECT_EQ(window->dataViewSwitcher()->segmentCount(), 3);
}

} // namespace DiaryWindowControllerWindowTests
