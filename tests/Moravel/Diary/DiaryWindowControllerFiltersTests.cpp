// The diary's source list: its groups and the filters its items put on the entries list.

#include "DiaryTestSupport.h"

#include "ASEquipment.h"
#include "HVArrayController.h"

#include <QTreeView>

using namespace diarytest;

namespace DiaryWindowControllerFiltersTests {

// Chooses items of the diary's source list and checks which entries remain in the list and in what
// order. The helpers find an item by its identifier, pass it to the window as a filter, and read
// back the filtered entries or the outline's identifiers. Tests call show() before they choose an
// item, and the chosen filter stays in the window until another choice changes it. That is why
// several tests go through displayAll before they try the next filter.
class Filters : public DiaryTest
{
protected:
    // Keeps the window's order, newest entry first. Tests compare whole lists, so a wrong order
    // fails just like a wrong entry.
    QList<std::shared_ptr<ASActivity>> listed() const
    {
        QList<std::shared_ptr<ASActivity>> entries = window->filteredDiaryEntries();
        return entries;
    }
    void choose(const QString &identifier)
    {
        // A failed assertion in this helper leaves only the helper, not the test that called it;
        // the identifier in the message tells which choice went wrong.
        const auto item = window->sourceListItemWithIdentifier(identifier, nullptr);
        ASSERT_TRUE(item) << identifier.toStdString();
        // An item without an object of its own is represented by its identifier, so the filter
        // gets a usable value in both cases.
        window->filterWithRepresentedObject(item->representedObject.isValid() ? item->representedObject
                                                                               : QVariant(item->identifier),
                                            item->identifier);
    }
    // Looks only among the top-level items; a group that is absent gives an empty list, the same
    // as a group without children.
    QStringList childIdentifiers(const QString &group) const
    {
        QStringList identifiers;
        for (const auto &item : window->sourceListItems())
            if (item->identifier == group)
                for (const auto &child : item->children)
                    identifiers << child->identifier;
        return identifiers;
    }
    QStringList groups() const
    {
        QStringList identifiers;
        for (const auto &item : window->sourceListItems())
            identifiers << item->identifier;
        return identifiers;
    }
};

TEST_F(Filters, TheLastWeeksStartAtNoonOnTheMondayOfTheWeekThatManyWeeksBack)
{
    // The week of 15 May 2024 starts on Monday 13 May, and ten weeks before that is Monday 4
    // March. This entry is an hour before noon of that day and must fall out.
    const auto before = entry(at("2024-03-04T11:00:00"));
    // The week start keeps the fraction of a second of now: a second past noon is inside.
    const auto first = entry(at("2024-03-04T12:00:05"));
    const auto recent = entry(at("2024-05-15T09:00:00"));
    // A Wednesday, and the Sunday that ends the same week: both count from Monday 4 March.
    for (const char *now : {"2024-05-15T10:00:00", "2024-05-19T10:00:00"}) {
        // Names the date in a failure, since both passes run the same checks.
        SCOPED_TRACE(now);
        setNow(at(QString::fromLatin1(now)));
        // Shown again in each pass, after the clock has been set, so that the window works with
        // the new date.
        show();
        choose(QStringLiteral("tenWeeksBack"));
        EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{recent, first}));
        // Lifts the filter. It also proves that the 11:00 entry is in the diary and was hidden by
        // the filter, not lost.
        choose(QStringLiteral("displayAll"));
        EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{recent, first, before}));
    }
}

TEST_F(Filters, FlaggedThenSimilarDistanceListsTheFlaggedEntriesOfThatDistance)
{
    const auto reference = entry(at("2024-05-15T10:00:00"));
    const auto close = entry(at("2024-05-14T10:00:00"));
    const auto closeFlagged = entry(at("2024-05-13T10:00:00"));
    const auto far = entry(at("2024-05-12T10:00:00"));
    const auto farFlagged = entry(at("2024-05-11T10:00:00"));
    // Measured from the reference at 10000, differences of 250 and 200 count as similar, while 300
    // and 2000 do not.
    const std::pair<std::shared_ptr<ASActivity>, double> distances[] = {
        {reference, 10000}, {close, 10250}, {closeFlagged, 9800}, {far, 10300}, {farFlagged, 12000}};
    for (const auto &[e, distance] : distances)
        e->setValueForKey(distance, QStringLiteral("distance"));
    for (const auto &e : {reference, closeFlagged, farFlagged})
        e->setValueForKey(true, QStringLiteral("flagged"));
    show();
    // The selected entry supplies the distance that the others are compared with.
    window->setSelectedEntries({reference});

    choose(QStringLiteral("flagged"));
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{reference, closeFlagged, farFlagged}));
    // The second choice narrows the first: the entry of 10250 is similar but not flagged, so it
    // stays out.
    choose(QStringLiteral("similarDistance"));
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{reference, closeFlagged}));

    choose(QStringLiteral("displayAll"));
    // Selected again after the change of filter, so the comparison surely starts from the
    // reference.
    window->setSelectedEntries({reference});
    choose(QStringLiteral("similarDistance"));
    // With the flagged filter gone, the entry of 10250 appears, which shows that displayAll really
    // cleared it.
    EXPECT_EQ(listed(), (QList<std::shared_ptr<ASActivity>>{reference, close, closeFlagged}));

    // Without a selected entry there is nothing to compare with.
    window->setSelectedEntries({});
    choose(QStringLiteral("similarDistance"));
    // The result is an empty list, not the unfiltered one.
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(Filters, TheEquipmentGroupListsTheTenMostRecentlyUsedPieces)
{
    show();
    EXPECT_FALSE(groups().contains(QStringLiteral("equipment"))) << "no equipment in use, no group";
    // Each piece is used once, a day after the one before: Shoe 1 on 2 January, Shoe 12 on 13
    // January. The number thus gives the order of last use.
    for (int piece = 1; piece <= 12; ++piece)
        entry(at("2024-01-01T10:00:00").addingTimeInterval(piece * 86400.0))
            ->setEquipmentTitle(QStringLiteral("Shoe %1").arg(piece));
    // show() ran before there was equipment, so the outline is brought up to date before its
    // groups are read.
    window->updateSourceList();
    ASSERT_TRUE(groups().contains(QStringLiteral("equipment")));
    const auto item = window->sourceListItemWithIdentifier(QStringLiteral("equipment"), nullptr);
    ASSERT_TRUE(item);
    QStringList titles;
    for (const auto &child : item->children)
        titles << child->title;
    // Of twelve pieces the ten latest stay, 12 down to 3; Shoe 2 and Shoe 1 are dropped.
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(titles.first(), QStringLiteral("Shoe 12"));
    EXPECT_EQ(titles.last(), QStringLiteral("Shoe 3"));

    // Choosing a piece lists its entries; renaming it renames the equipment in the store.
    const auto shoe = item->children.first();
    choose(shoe->identifier);
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed().first()->equipmentTitle(), QStringLiteral("Shoe 12"));
    window->sourceListSetObjectValue(QStringLiteral("Racer"), shoe);
    EXPECT_EQ(shoe->title, QStringLiteral("Racer"));
    // The entry is still listed under its new title, so the filter chosen before the renaming must
    // not depend on the old text.
    EXPECT_EQ(listed().first()->equipmentTitle(), QStringLiteral("Racer"));

    // A fixed item keeps its title.
    const auto all = window->sourceListItemWithIdentifier(QStringLiteral("displayAll"), nullptr);
    // A copy of the title taken before the attempt, to compare with afterwards.
    const QString title = all->title;
    window->sourceListSetObjectValue(QStringLiteral("Renamed"), all);
    EXPECT_EQ(all->title, title);
}

TEST_F(Filters, WorkoutTypesFilterByTheirText)
{
    const auto interval = entry(at("2024-05-15T10:00:00"));
    const auto easy = entry(at("2024-05-14T10:00:00"));
    interval->setValueForKey(QStringLiteral("Intervals"), QStringLiteral("workoutType"));
    easy->setValueForKey(QStringLiteral("easy"), QStringLiteral("workoutType"));
    show();
    EXPECT_EQ(childIdentifiers(QStringLiteral("workoutTypes")), (QStringList{QStringLiteral("easy"), QStringLiteral("Intervals")}));
    choose(QStringLiteral("Intervals"));
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{interval});
}

TEST_F(Filters, TheOutlineHasItsGroupsAndFindsItemsInOutlineOrder)
{
    show();
    // The diary is empty here, so the groups for equipment and workout types are absent.
    EXPECT_EQ(groups(), (QStringList{QStringLiteral("activities"), QStringLiteral("profile")}));
    EXPECT_EQ(childIdentifiers(QStringLiteral("activities")),
              (QStringList{QStringLiteral("displayAll"), QStringLiteral("tenWeeksBack"), QStringLiteral("sixMonthsBack"),
                           QStringLiteral("oneYearBack")}));
    const auto flagged = window->sourceListItemWithIdentifier(QStringLiteral("flagged"), nullptr);
    ASSERT_TRUE(flagged);
    // Lookup must return the very item held in the outline, not a copy: here the first child of
    // the second group.
    EXPECT_EQ(flagged, window->sourceListItems().at(1)->children.first());
    EXPECT_TRUE(flagged->hasBadge()) << "a badge of 0 is shown";
    EXPECT_EQ(flagged->badgeValue, 0);
    // Having no badge differs from a badge of 0: this item has none, while flagged shows its zero.
    EXPECT_FALSE(window->sourceListItemWithIdentifier(QStringLiteral("similarDistance"), nullptr)->hasBadge());
    EXPECT_EQ(window->sourceListItemWithIdentifier(QStringLiteral("nothing"), nullptr), nullptr);
    EXPECT_TRUE(window->sourceListIsItemExpandable(window->sourceListItems().first()));
    EXPECT_EQ(window->sourceListHeightOfRowByItem(flagged), 22);

    // The tree shows the same outline, groups expanded.
    QTreeView *tree = window->sourceListView();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->model()->rowCount(), 2);
    // Row 0 is the activities group, with the same four children as in the item list above.
    EXPECT_EQ(tree->model()->rowCount(tree->model()->index(0, 0)), 4);
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(1, 0)));
}

TEST_F(Filters, ChoosingAGroupRowKeepsTheFilterAndRefillsTheList)
{
    const auto flagged = entry(at("2024-05-15T10:00:00"));
    flagged->setValueForKey(true, QStringLiteral("flagged"));
    entry(at("2024-05-14T10:00:00"));
    show();
    choose(QStringLiteral("flagged"));
    ASSERT_EQ(listed().size(), 1);
    // The row of a group carries no filter, so choosing it must neither clear nor replace the
    // flagged one.
    choose(QStringLiteral("profile"));
    EXPECT_EQ(listed(), QList<std::shared_ptr<ASActivity>>{flagged});
    // The array controller's content holds both entries; the filter only narrows what is listed
    // from it.
    EXPECT_EQ(window->runLogArrayController()->content()->size(), 2);
}

TEST_F(Filters, ChoosingARowInTheTreeAppliesItsFilter)
{
    entry(at("2024-05-15T10:00:00"))->setValueForKey(true, QStringLiteral("flagged"));
    entry(at("2024-05-14T10:00:00"));
    show();
    QTreeView *tree = window->sourceListView();
    // The window supplies the row of the item, so the test does not depend on its position in the
    // tree.
    const QModelIndex flaggedRow = window->sourceListIndexOfItem(window->sourceListItemWithIdentifier(QStringLiteral("flagged"), nullptr));
    ASSERT_TRUE(flaggedRow.isValid());
    // Goes through the tree's selection model instead of choose(), which tests the link from a
    // selected row to its filter.
    tree->selectionModel()->select(flaggedRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(listed().size(), 1);
    // The counter has to be back at 0 once the selection change is finished.
    EXPECT_EQ(window->selectionChangeStack(), 0);
}

} // namespace DiaryWindowControllerFiltersTests
