/*
 * Checks the merge panel against a small network in a document: which sections its table lists,
 * which markers it puts on the map, how its selection and the model's follow each other, and what
 * its actions change or refuse. The fixture fills the model before a test opens the panel, because
 * the table depends on what changed since the opening. Tests then change, select or flag sections
 * and look at rows and markers; refused actions are recorded as message keys. Two tests stand
 * alone, one on the table's rows and one on the box around a way point.
 */
#include "SidePanelTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "SidePanels/MapModelMergePanelController.h"
#include "SidePanels/MRModelItem.h"

#include "HVExtendedArrayController.h"
#include "MRModelController.h"

#include "Platform/AppKit/ModifierKeys.h"

#include <cmath>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace MapModelMergePanelControllerTestsFile {

using namespace sidepaneltest;

QSet<MRSectionPtr> asSet(const QList<MRSectionPtr> &sections)
{
    // Compared as sets, the lists may come in another order without failing a test.
    return QSet<MRSectionPtr>(sections.cbegin(), sections.cend());
}

// The panel with the errors it would show recorded as their two keys.
class RecordingMergePanel : public MapModelMergePanelController
{
public:
    using MapModelMergePanelController::MapModelMergePanelController;
    QStringList errors;

protected:
    void presentMergeError(const QString &description, const QString &suggestion) override
    {
        // Description and suggestion are joined with a slash, so a test compares one string per
        // refusal: the first half names the action, the second what it lacked.
        errors << description + QStringLiteral("/") + suggestion;
    }
};

// A network of two parallel sections from A to B (one straight, one bending north) and one
// from B on to C; all were last changed before the panel opens.
class MapModelMergePanelControllerTest : public ::testing::Test, public DocumentFixture
{
public:
    MapModelMergePanelControllerTest()
    {
        model = document->modelController();
        // As the document window's tables: nothing is selected unless someone selects it.
        for (const auto &controller : {document->wayPointsController(), document->sectionsController()}) {
            // Both settings come before the objects are added; otherwise adding them could select
            // some, and the table, which lists selected sections, would not start empty.
            controller->setAvoidsEmptySelection(false);
            controller->setSelectsInsertedObjects(false);
        }
        // A, B and C lie 100 apart on a line. The bent section leaves it by 4 at its middle but
        // has the same ends as the straight one, so the two count as parallel.
        a = routetest::wayPoint(0, 0, QStringLiteral("A"));
        b = routetest::wayPoint(100, 0, QStringLiteral("B"));
        c = routetest::wayPoint(200, 0, QStringLiteral("C"));
        straight = routetest::section(a, b);
        bent = routetest::section(a, b, {routetest::at(50, 4)});
        onward = routetest::section(b, c);
        model->addWayPoints({a, b, c});
        model->addSections({straight, bent, onward});
        // The sections are dated with the present time, and the ten seconds that follow put the
        // opening of a panel clearly after it, so that none of them counts as changed.
        const double before = platform::Date::now().timeIntervalSinceReferenceDate();
        for (const auto &section : {straight, bent, onward})
            section->setModificationDate(before);
        advance(10);
    }
    // The destructor body runs before the document fixture is destroyed, so the panel can give the
    // map back while the document still exists. A test that closes the panel itself resets the
    // pointer.
    ~MapModelMergePanelControllerTest() override
    {
        if (panel)
            panel->close();
    }

    void open()
    {
        panel = MRPanelEditorController::paneControllerWithDelegate<RecordingMergePanel>(document.get());
        panel->open(nullptr);
    }
    // Marks the section as changed now, after the panel opened.
    void touch(const MRSectionPtr &section)
    {
        // The clock moves first, so that the new date is later than the opening and not equal to
        // it.
        advance(1);
        section->setModificationDate(platform::Date::now().timeIntervalSinceReferenceDate());
    }
    QList<MRSectionPtr> rows() const
    {
        QList<MRSectionPtr> sections;
        for (const auto &item : panel->modelItems())
            sections << item->section();
        return sections;
    }
    std::shared_ptr<MRModelItem> rowOf(const MRSectionPtr &section) const
    {
        // Null when the section has no row, so a test first gets it listed by touching, selecting
        // or passing it along.
        return MRModelItem::modelItemFromCollection(panel->modelItems(), section.get());
    }
    // The context names of the panel's section markers, by section.
    QMap<const MRSection *, QString> sectionMarkers() const
    {
        QMap<const MRSection *, QString> found;
        for (const auto &marker : map.markers().allMarkers()) {
            // Markers of other delegates are skipped, since the context is read as a string below
            // and that holds just for this panel's section markers. The panel is cast to its
            // MapMarkerDelegate base because the address of that base can differ from the panel's
            // own.
            if (marker->delegate().get() != static_cast<MapMarkerDelegate *>(panel.get()) || !marker->context())
                continue;
            // One entry per section: a further marker of the same section would replace the
            // earlier entry.
            found.insert(static_cast<const MRSection *>(marker->representedObject().get()),
                         *static_cast<const QString *>(marker->context().get()));
        }
        return found;
    }

    std::shared_ptr<MRModelController> model;
    routetest::WayPointPtr a, b, c;
    MRSectionPtr straight, bent, onward;
    std::shared_ptr<RecordingMergePanel> panel;
};

} // namespace MapModelMergePanelControllerTestsFile

using namespace MapModelMergePanelControllerTestsFile;

TEST(MRModelItemTest, RemappingKeepsTheRowsOfObjectsAlreadyListed)
{
    const auto first = routetest::wayPoint(0, 0);
    const auto second = routetest::wayPoint(10, 0);
    const auto items = MRModelItem::mapModelItemsWithModelObjects({first});
    ASSERT_EQ(items.size(), 1);
    items.first()->setFlagged(true);

    // The same object keeps its row and flag; an equal but different object gets a new row.
    const auto remapped = MRModelItem::mapModelItemsWithModelObjects({second, first}, items);
    // The result follows the order of the objects passed in, so the old row moves from place 0 to
    // place 1.
    ASSERT_EQ(remapped.size(), 2);
    EXPECT_EQ(remapped.at(1), items.first());
    EXPECT_TRUE(remapped.at(1)->isFlagged());
    EXPECT_FALSE(remapped.at(0)->isFlagged());
    EXPECT_EQ(MRModelItem::modelItemFromCollection(remapped, second.get()), remapped.at(0));
    // The lookup goes by identity: a new way point at the same position as the first one finds no
    // row.
    EXPECT_EQ(MRModelItem::modelItemFromCollection(remapped, routetest::wayPoint(0, 0).get()), nullptr);
    EXPECT_TRUE(MRModelItem::mapModelItemsWithModelObjects({}, remapped).isEmpty());

    // A disposed row lets its object go and is left out of the objects.
    remapped.at(0)->dispose();
    EXPECT_TRUE(remapped.at(0)->isDisposed());
    EXPECT_EQ(MRModelItem::modelObjectsFromModelItems(remapped), (MRModelItem::ObjectList{first}));
    // Only sections answer as sections.
    EXPECT_EQ(remapped.at(1)->section(), nullptr);
}

TEST_F(MapModelMergePanelControllerTest, OpeningTakesTheMapOverAndClosingGivesItBack)
{
    document->map().setPreviewRoute(straightRoute());
    open();
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(panel.get()));
    EXPECT_EQ(map.dragInteractionMode(), 2u);
    EXPECT_TRUE(map.isEditable());
    EXPECT_FALSE(map.routeSlider().displaysRouteSlider());
    ASSERT_NE(panel->toolbarView(), nullptr);
    QStringList identifiers;
    for (const auto *item : panel->toolbarView()->items())
        identifiers << item->identifier();
    EXPECT_EQ(identifiers.mid(0, 7), (QStringList{"delete", HVActionToolbarItem::FlexibleSpaceItemIdentifier, "flag",
                                                  "join", "split", "merge",
                                                  HVActionToolbarItem::FlexibleSpaceItemIdentifier}));
    EXPECT_EQ(identifiers.at(7), QStringLiteral("details"));

    model->setSelectedSection(onward);
    EXPECT_FALSE(sectionMarkers().isEmpty());
    panel->close();
    EXPECT_EQ(map.modeState().interactionModeDelegate(), nullptr);
    EXPECT_EQ(map.dragInteractionMode(), 0u);
    EXPECT_FALSE(map.isEditable());
    EXPECT_TRUE(map.routeSlider().displaysRouteSlider());
    EXPECT_TRUE(sectionMarkers().isEmpty());
    // Keeps the fixture's destructor from closing the panel a second time.
    panel.reset();
}

TEST_F(MapModelMergePanelControllerTest, TheTableListsChangedSelectedAndFlaggedSectionsWithTheirMarkers)
{
    open();
    EXPECT_TRUE(rows().isEmpty()); // nothing changed since opening

    touch(onward);
    // Onward is listed for its new date and straight for being selected, though it has not
    // changed; the marker contexts tell the two reasons apart.
    model->setSelectedSection(straight);
    EXPECT_EQ(asSet(rows()), (QSet<MRSectionPtr>{onward, straight}));
    EXPECT_EQ(sectionMarkers().value(onward.get()), MapModelMergePanelController::HiliteSectionContext);
    EXPECT_EQ(sectionMarkers().value(straight.get()), MapModelMergePanelController::SelectedSectionContext);

    // Flagged, the row stays although the section is neither changed nor selected any more.
    panel->mergeSectionsArrayController()->setSelectedObjects({rowOf(straight)});
    panel->flagSelection(nullptr);
    model->setSelectedSection(onward);
    EXPECT_TRUE(rows().contains(straight));
    EXPECT_EQ(sectionMarkers().value(straight.get()), MapModelMergePanelController::FlaggedSectionContext);

    // Listed only because it was passed along: a row, but no marker.
    panel->updateModelItemsTableWithAdditionalSections({bent});
    EXPECT_TRUE(rows().contains(bent));
    EXPECT_FALSE(sectionMarkers().contains(bent.get()));
}

TEST_F(MapModelMergePanelControllerTest, RepeatedUpdatesKeepTheMarkersUntilTheyAreGoneOrTheirSectionChanged)
{
    open();
    model->setSelectedSection(straight);
    // Held, so that a new marker cannot take the address of one that went.
    auto markerOf = [&](const MRSectionPtr &section) -> std::shared_ptr<MapMarker> {
        for (const auto &marker : map.markers().allMarkers())
            if (marker->representedObject().get() == section.get() && marker->context())
                return marker;
        return nullptr;
    };
    const auto first = markerOf(straight);
    ASSERT_NE(first, nullptr);

    // The same sections in the same states: the marker on the map stays.
    panel->updateModelItemsTableWithAdditionalSections({straight});
    EXPECT_EQ(markerOf(straight), first);

    // Taken off the map by someone else: drawn again, once.
    map.markers().removeMarkersForDelegate(panel.get());
    panel->updateModelItemsTableWithAdditionalSections({straight});
    ASSERT_NE(markerOf(straight), nullptr);
    EXPECT_EQ(sectionMarkers().size(), 1);

    // A changed section gets a new marker (its middle may have moved), in its new state.
    const auto before = markerOf(straight);
    // The date alone changes here, not the path, and that is enough for a new marker. The selected
    // state takes precedence over the changed one until the selection moves to onward; then the
    // changed state shows.
    touch(straight);
    panel->updateModelItemsTableWithAdditionalSections({straight});
    EXPECT_NE(markerOf(straight), before);
    EXPECT_EQ(sectionMarkers().value(straight.get()), MapModelMergePanelController::SelectedSectionContext);
    model->setSelectedSection(onward);
    EXPECT_EQ(sectionMarkers().value(straight.get()), MapModelMergePanelController::HiliteSectionContext);
}

TEST_F(MapModelMergePanelControllerTest, FlaggingARowUnflagsTheOtherOne)
{
    open();
    panel->updateModelItemsTableWithAdditionalSections({straight, bent});
    rowOf(straight)->setFlagged(true);
    EXPECT_EQ(panel->flaggedSection(), straight);
    // The flag is set on the row itself and not through an action; the flag of the other row is
    // cleared all the same.
    rowOf(bent)->setFlagged(true);
    EXPECT_FALSE(rowOf(straight)->isFlagged());
    EXPECT_EQ(panel->flaggedSection(), bent);

    // Flagging from the toolbar needs exactly one selected row.
    panel->mergeSectionsArrayController()->setSelectedObjects({rowOf(straight), rowOf(bent)});
    EXPECT_THAT(routetest::failure([&] { panel->flagSelection(nullptr); }),
                ::testing::HasSubstr("[ibMergeSectionsArrayController isSingleSelection]"));
}

TEST_F(MapModelMergePanelControllerTest, TheTableAndTheModelSelectTogether)
{
    open();
    touch(onward);
    touch(bent);
    model->setSelectedSection(onward);
    ASSERT_EQ(panel->mergeSectionsArrayController()->selectedObjects(), (platform::ObjectList{rowOf(onward)}));

    panel->mergeSectionsArrayController()->setSelectedObjects({rowOf(bent)});
    EXPECT_EQ(model->selectedSections(), (QList<MRSectionPtr>{bent}));
    EXPECT_EQ(panel->singleSelectedSection(), bent);
    EXPECT_EQ(panel->selectedSection(), bent);

    // A shift-click keeps what was selected when the map selects anew.
    auto touchDown = std::make_shared<MapViewTouch>();
    touchDown->setLocation(routetest::at(150, 0));
    touchDown->setModifierFlags(platform::ModifierFlagShift);
    ASSERT_TRUE(touchDown->isShiftKeyDown());
    // The panel takes the shift key from this touch; the selection that follows is then added to
    // bent instead of replacing it.
    panel->mapViewDidMouseDown(&map, touchDown);
    model->setSelectedSection(onward);
    EXPECT_EQ(asSet(model->selectedSections()), (QSet<MRSectionPtr>{bent, onward}));
}

TEST_F(MapModelMergePanelControllerTest, ActionsAreEnabledByTheSelection)
{
    open();
    struct Case
    {
        QList<MRSectionPtr> sections;
        QList<routetest::WayPointPtr> wayPoints;
        bool flag, remove, intermediate, flagged, split, merge;
    };
    // Flagging needs one section and no way point, so the way point in the fourth row turns it
    // off. A way point alone still enables the intermediate replacement but not the flagged one.
    // Being enabled does not mean an action will succeed: one section enables both replacements,
    // which then refuse to run, as the next test shows.
    const QList<Case> cases = {
        {{}, {}, false, false, false, false, false, false},
        {{straight}, {}, true, true, true, true, true, true},
        {{straight, bent}, {}, false, true, true, true, true, true},
        {{straight}, {a}, false, true, true, true, true, true},
        {{}, {a}, false, true, true, false, true, true},
    };
    for (const auto &row : cases) {
        model->setSelectedSections(row.sections);
        model->setSelectedWayPoints(row.wayPoints);
        // Names the row in a failure by its counts: 20 is two sections, 11 a section and a way
        // point.
        SCOPED_TRACE(row.sections.size() * 10 + row.wayPoints.size());
        EXPECT_EQ(panel->validateAction("flagSelection:"), row.flag);
        EXPECT_EQ(panel->validateAction("deleteSelection:"), row.remove);
        EXPECT_EQ(panel->validateAction("replaceByIntermediate:"), row.intermediate);
        EXPECT_EQ(panel->validateAction("replaceByFlagged:"), row.flagged);
        EXPECT_EQ(panel->validateAction("splitAtSelectedTrackPoint:"), row.split);
        EXPECT_EQ(panel->validateAction("mergeSelectedElements:"), row.merge);
        EXPECT_FALSE(panel->validateAction("showInfoPane:"));
    }
}

TEST_F(MapModelMergePanelControllerTest, ActionsThatCannotRunSayWhyAndChangeNothing)
{
    open();
    const auto countSections = [&] { return model->sections().size(); };
    const qsizetype sectionsBefore = countSections();

    model->setSelectedSections({straight, bent});
    // Two sections are selected, so the number would do; what is missing is the flag.
    panel->replaceByFlagged(nullptr);
    panel->updateModelItemsTableWithAdditionalSections({straight, bent, onward});
    rowOf(straight)->setFlagged(true);
    model->setSelectedSections({straight});
    panel->replaceByFlagged(nullptr); // the flagged one counts once
    // The flagged straight section counts along with the selected onward, which makes two, and so
    // the check for parallel sections is reached.
    model->setSelectedSections({onward});
    panel->replaceByFlagged(nullptr); // A–B and B–C do not run side by side
    model->setSelectedSections({straight});
    panel->replaceByIntermediate(nullptr);
    model->setSelectedSections({straight, onward});
    panel->replaceByIntermediate(nullptr);
    model->setSelectionToNone();
    panel->splitAtSelectedTrackPoint(nullptr);
    panel->mergeSelectedElements(nullptr);

    // The keys stand in the order of the calls above, one for each; an action that recorded two or
    // none would break the match.
    EXPECT_EQ(panel->errors, (QStringList{"cannotReplaceByFlagged/requiresOneSectionToBeFlagged",
                                          "cannotReplaceByFlagged/requiresMoreThanOneSelectedElement",
                                          "cannotReplaceByFlagged/requiresAllSectionsToBeParallel",
                                          "cannotReplaceByIntermediate/requiresMoreThanOneSelectedElement",
                                          "cannotReplaceByIntermediate/requiresAllSectionsToBeParallel",
                                          "cannotSplitAtSelectedTrackPoint/requiresSelectedTrackPointOrWayPoint",
                                          "cannotMergeSelectedElements/requiresSelectedElemet"}));
    EXPECT_EQ(countSections(), sectionsBefore);
}

TEST_F(MapModelMergePanelControllerTest, ReplacingByTheFlaggedSectionKeepsOnlyIt)
{
    open();
    panel->updateModelItemsTableWithAdditionalSections({straight, bent});
    rowOf(bent)->setFlagged(true);
    model->setSelectedSections({straight, bent});
    // Of the two parallel sections the flagged bent one stays and straight goes; onward was not
    // selected and is left alone.
    panel->replaceByFlagged(nullptr);
    EXPECT_TRUE(panel->errors.isEmpty());
    EXPECT_TRUE(model->containsSection(bent.get()));
    EXPECT_FALSE(model->containsSection(straight.get()));
    EXPECT_TRUE(model->containsSection(onward.get()));
}

TEST_F(MapModelMergePanelControllerTest, SplittingAtASelectedWayPointCutsTheSectionsThere)
{
    // Lies on onward, which runs from 100 to 200, but is not an end of a section yet.
    const auto middle = routetest::wayPoint(150, 0, QStringLiteral("M"));
    model->addWayPoint(middle);
    open();
    model->setSelectedWayPoints({middle});
    panel->splitAtSelectedTrackPoint(nullptr);
    EXPECT_TRUE(panel->errors.isEmpty());
    EXPECT_FALSE(model->containsSection(onward.get()));
    // Three sections less onward, plus its two halves, make four.
    EXPECT_EQ(model->sections().size(), 4);
}

TEST_F(MapModelMergePanelControllerTest, ADraggedRectangleSelectsTheSectionsAndWayPointsInIt)
{
    open();
    // From south-west of C to north-east of it: only B–C crosses, only C lies inside.
    panel->selectByRectangle(routetest::at(150, -20), routetest::at(250, 20));
    // The corners span 150 to 250 from west to east: A–B ends at 100 and stays out, onward runs in
    // from 100, and C at 200 lies inside while B does not.
    EXPECT_EQ(model->selectedSections(), (QList<MRSectionPtr>{onward}));
    EXPECT_EQ(model->selectedWayPoints(), (QList<routetest::WayPointPtr>{c}));
    EXPECT_TRUE(rows().contains(onward));
    EXPECT_EQ(panel->mergeSectionsArrayController()->selectedObjects(), (platform::ObjectList{rowOf(onward)}));

    // A corner without position selects nothing.
    panel->selectByRectangle(HVZeroGeoPoint, routetest::at(250, 20));
    // The selection made by the first rectangle is cleared as well; an unusable corner does not
    // leave the old one standing.
    EXPECT_TRUE(model->selectedSections().isEmpty());
    EXPECT_TRUE(model->selectedWayPoints().isEmpty());
}

TEST(MapModelMergePanelCircle, APerimetersBoxReachesAsFarEastAsNorthAtEveryLatitude)
{
    // Below about 50° the box is wider than the circle (the hit ring follows the drawn circle's
    // width, the box only bounds it); further north it must still reach the perimeter east.
    for (const double latitude : {1.0, 47.0, 60.0, 70.0, 80.0}) {
        SCOPED_TRACE(latitude);
        const auto wayPoint = MRWayPoint::wayPointWithGeoPoint(HVMakeGeoPoint(0, 0, 10.0, latitude));
        wayPoint->setPerimeter(400);
        const GeoRect box = MapModelMergePanelController::geoRectAroundWayPointsPerimeter(*wayPoint);
        // Both distances run from the centre to an edge of the box: north at the way point's own
        // longitude, then east at its own latitude. The tolerance of 4 is one percent of the
        // perimeter of 400.
        const double north = GeoUtils::distanceBetweenGeoPoint(wayPoint->geoPosition(),
                                                               HVMakeGeoPoint(0, 0, 10.0, box.topRight.lat));
        const double east = GeoUtils::distanceBetweenGeoPoint(wayPoint->geoPosition(),
                                                              HVMakeGeoPoint(0, 0, box.topRight.lon, latitude));
        EXPECT_NEAR(north, 400, 4);
        EXPECT_GE(east, 396);
        // Of the latitudes tried, 60, 70 and 80 must match the perimeter eastwards too; 1 and 47
        // may reach further east and are held to the lower bound of 396 alone.
        if (latitude > 51) {
            EXPECT_NEAR(east, 400, 4);
        }
    }
}
