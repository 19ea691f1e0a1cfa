/*
 * Drives the diary browser's filter editor through its widgets and checks what reaches the panel,
 * the activity list and the user defaults. Each test adds entries to a temporary store, opens the
 * panel, then opens the editor, in that order, because the editor belongs to an open panel. Radio
 * clicks change only the editor's working collection; Apply hands it to the panel, which refilters
 * the list and stores the result, while Cancel or closing the panel drops it. The fixture fixes
 * the clock at 2024-05-15T10:00:00, so the relative date filters give the same result on every
 * run.
 */
#include "DiaryBrowserTestSupport.h"

#include "SidePanels/DefaultsFileReader.h"

#include "Platform/Foundation/Null.h"

#include <QPushButton>

using namespace diarybrowsertest;

namespace DiaryBrowserFilterTestsFile {

class DiaryBrowserFilterTest : public DiaryBrowserTest
{
protected:
    // Needs openPanel() first. The pointer is good for one editing session: after Apply or Cancel
    // the panel reports nullptr, so call this again rather than reuse the old pointer.
    DiaryBrowserFilter *openEditor()
    {
        panel->openFilterPredicatePane(nullptr);
        return panel->filterPredicatePane();
    }
    QString stored(const QString &key) const
    {
        // Reads the defaults rather than the panel, so it proves persistence. A missing key yields
        // an empty string, which the tests use to show that a filter was not stored.
        return platform::UserDefaults::standard()
            .dictionaryForKey(DiaryBrowserController::FilterPredicateDefaultsKey)
            .value(key)
            .toString();
    }
};

} // namespace DiaryBrowserFilterTestsFile

using namespace DiaryBrowserFilterTestsFile;

TEST_F(DiaryBrowserFilterTest, OpensOverThePaneStackWithShowAllChosenInEveryRow)
{
    // The equipment and workout type rows exist only when the store has values for them, so these
    // two entries supply one each.
    entry(QStringLiteral("2024-05-01T08:00:00"))->setEquipmentTitle(QStringLiteral("Shoes"));
    entry(QStringLiteral("2024-05-02T08:00:00"))->setValueForKey(QStringLiteral("Race"), QStringLiteral("workoutType"));
    openPanel();
    const qsizetype panesBefore = stack->panes.size();
    DiaryBrowserFilter *pane = openEditor();
    ASSERT_TRUE(pane);
    EXPECT_EQ(stack->panes.size(), panesBefore + 1);
    EXPECT_EQ(stack->panes.last(), pane->view());
    EXPECT_EQ(pane->owner(), panel.get());
    // A second request while it is open does nothing.
    panel->openFilterPredicatePane(nullptr);
    // The same pointer and an unchanged pane count together show that the open editor was neither
    // replaced nor stacked twice.
    EXPECT_EQ(panel->filterPredicatePane(), pane);
    EXPECT_EQ(stack->panes.size(), panesBefore + 1);

    for (const char *key : {"diary", "calendar", "profile", "equipment", "workoutType"}) {
        platform::Matrix *row = radioRow(pane, QString::fromUtf8(key));
        // Stops here on a missing row, since radioSelection() turns a null matrix into an empty
        // list.
        ASSERT_TRUE(row) << key;
        EXPECT_EQ(radioSelection(row), QStringList{QStringLiteral("All Activities")}) << key;
    }
    for (const char *header : {"section_diaries", "section_calendar", "section_profile", "section_equipment",
                               "section_workoutType"})
        EXPECT_TRUE(pane->filterGridView()->rowWithIdentifier(QString::fromUtf8(header))) << header;
    EXPECT_EQ(radioTitles(radioRow(pane, QStringLiteral("calendar"))),
              (QStringList{QStringLiteral("All Activities"), QStringLiteral("Last 10 Weeks"),
                           QStringLiteral("Last 6 Months"), QStringLiteral("Last Year")}));
    EXPECT_EQ(radioTitles(radioRow(pane, QStringLiteral("profile"))),
              (QStringList{QStringLiteral("All Activities"), QStringLiteral("Flagged"), QStringLiteral("Similar Distance"),
                           QStringLiteral("Similar Place"), QStringLiteral("On the Map")}));
    EXPECT_EQ(radioTitles(radioRow(pane, QStringLiteral("diary"))),
              (QStringList{QStringLiteral("All Activities"), diary->title()}));
    EXPECT_EQ(radioTitles(radioRow(pane, QStringLiteral("workoutType"))),
              (QStringList{QStringLiteral("All Activities"), QStringLiteral("Race")}));
    pane->cancel(nullptr);
}

TEST_F(DiaryBrowserFilterTest, ApplyingAChoiceFiltersTheListAndStoresIt)
{
    // Six months back from 2024-05-15 reaches into November 2023, so the first entry passes the
    // filter and the one from May 2023 does not: two listed become one.
    entry(QStringLiteral("2024-05-01T08:00:00"));
    entry(QStringLiteral("2023-05-01T08:00:00"));
    openPanel();
    ASSERT_EQ(listed().size(), 2);

    DiaryBrowserFilter *pane = openEditor();
    ASSERT_TRUE(clickRadio(radioRow(pane, QStringLiteral("calendar")), QStringLiteral("Last 6 Months")));
    // The collection holds a key for the choice, not the title shown on the button.
    EXPECT_EQ(pane->workFilterPredicateCollection()->objectForKey(QStringLiteral("calendar")), QStringLiteral("sixMonthsBack"));
    // Nothing reaches the panel before Apply.
    EXPECT_TRUE(panel->filterPredicateCollection().isEmpty());
    pane->applyButton()->click();

    EXPECT_EQ(panel->filterPredicatePane(), nullptr);
    EXPECT_EQ(panel->filterPredicateCollection().value(QStringLiteral("calendar")), QStringLiteral("sixMonthsBack"));
    EXPECT_EQ(listed().size(), 1);
    EXPECT_EQ(stored(QStringLiteral("calendar")), QStringLiteral("sixMonthsBack"));
    EXPECT_EQ(stackLog.filter(QStringLiteral("stack popPane")).size(), 1);

    // The next editor starts from the applied filters; "show all" removes the key again.
    pane = openEditor();
    EXPECT_EQ(radioSelection(radioRow(pane, QStringLiteral("calendar"))), QStringList{QStringLiteral("Last 6 Months")});
    ASSERT_TRUE(clickRadio(radioRow(pane, QStringLiteral("calendar")), QStringLiteral("All Activities")));
    // "Show all" is expressed by the absence of the key, not by a value of its own.
    EXPECT_FALSE(pane->workFilterPredicateCollection()->contains(QStringLiteral("calendar")));
    pane->apply(nullptr);
    EXPECT_FALSE(panel->filterPredicateCollection().contains(QStringLiteral("calendar")));
    // stored() returns an empty string for a missing dictionary as well as a missing key; this
    // check shows that an empty dictionary was written.
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("d['DiaryBrowser FilterPredicate']")),
              QStringLiteral("{}"));
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(DiaryBrowserFilterTest, CancelAndClosingThePanelLeaveTheFiltersAsTheyWere)
{
    entry(QStringLiteral("2024-05-01T08:00:00"))->setValueForKey(true, QStringLiteral("flagged"));
    entry(QStringLiteral("2023-05-01T08:00:00"));
    openPanel();
    applyFilters({{QStringLiteral("calendar"), QStringLiteral("oneYearBack")}});
    // A copy by value, so later changes in the panel cannot alter what the test compares against.
    const QVariantMap before = panel->filterPredicateCollection();
    const qsizetype listedBefore = listed().size();

    DiaryBrowserFilter *pane = openEditor();
    clickRadio(radioRow(pane, QStringLiteral("calendar")), QStringLiteral("Last 10 Weeks"));
    clickRadio(radioRow(pane, QStringLiteral("profile")), QStringLiteral("Flagged"));
    clickRadio(radioRow(pane, QStringLiteral("diary")), diary->title());
    pane->cancelButton()->click();
    EXPECT_EQ(panel->filterPredicatePane(), nullptr);
    EXPECT_EQ(panel->filterPredicateCollection(), before);
    EXPECT_EQ(listed().size(), listedBefore);
    EXPECT_EQ(stored(QStringLiteral("calendar")), QStringLiteral("oneYearBack"));
    EXPECT_TRUE(stored(QStringLiteral("profile")).isEmpty());

    // Closing the panel with the editor open pops the editor without applying.
    pane = openEditor();
    clickRadio(radioRow(pane, QStringLiteral("profile")), QStringLiteral("Flagged"));
    // Counted just before closing because the Apply inside applyFilters() has already logged a
    // pop; only the difference of one matters.
    const qsizetype pops = stackLog.filter(QStringLiteral("stack popPane")).size();
    panel->close();
    EXPECT_EQ(stackLog.filter(QStringLiteral("stack popPane")).size(), pops + 1);
    EXPECT_TRUE(stored(QStringLiteral("profile")).isEmpty());
    EXPECT_EQ(stored(QStringLiteral("calendar")), QStringLiteral("oneYearBack"));
}

TEST_F(DiaryBrowserFilterTest, EquipmentRowOffersTheTenMostRecentlyUsed)
{
    for (int i = 0; i < 12; ++i) {
        // Pads the day to two digits so that the text parses as an ISO date: i = 0 gives
        // 2024-04-01 with "Shoes 1", i = 11 gives 2024-04-12 with "Shoes 12".
        const auto activity = entry(QStringLiteral("2024-04-%1T08:00:00").arg(i + 1, 2, 10, QLatin1Char('0')));
        activity->setEquipmentTitle(QStringLiteral("Shoes %1").arg(i + 1));
    }
    openPanel();
    DiaryBrowserFilter *pane = openEditor();
    const QStringList titles = radioTitles(radioRow(pane, QStringLiteral("equipment")));
    ASSERT_EQ(titles.size(), 11); // "show all" and ten pieces
    EXPECT_EQ(titles.at(1), QStringLiteral("Shoes 12"));
    // Newest first, ten pieces run from 12 down to 3, so "Shoes 1" and "Shoes 2" fall off the end.
    EXPECT_EQ(titles.last(), QStringLiteral("Shoes 3"));
    pane->cancel(nullptr);
}

TEST_F(DiaryBrowserFilterTest, AnEmptyStoreShortensTheFormButKeepsFiltersItCannotShow)
{
    openPanel();
    // No activity uses this piece, so it can be filtered on but gets no row in the form.
    const auto shoes = ActivityStoreController::addEquipmentWithTitle(QStringLiteral("Old shoes"), context);
    applyFilters({{QStringLiteral("equipment"), platform::toVariant(shoes)}});

    DiaryBrowserFilter *pane = openEditor();
    EXPECT_FALSE(radioRow(pane, QStringLiteral("equipment")));
    EXPECT_FALSE(radioRow(pane, QStringLiteral("workoutType")));
    EXPECT_FALSE(pane->filterGridView()->rowWithIdentifier(QStringLiteral("section_equipment")));
    EXPECT_TRUE(radioRow(pane, QStringLiteral("calendar")));
    // Applied without touching a row: the working collection starts from the panel's filters, so a
    // key that has no row must pass through unchanged.
    pane->apply(nullptr);
    EXPECT_EQ(platform::objectFromVariant<ASEquipment>(panel->filterPredicateCollection().value(QStringLiteral("equipment"))),
              shoes);
}
