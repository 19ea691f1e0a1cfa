// The display catalogue: names, zoom levels, menus and swatches of the track network's values.

#include "TNStoreFixture.h"

#include "OutputCapture.h"

#include "Color+UXLabelColor.h"
#include "HVColorValueType.h"
#include "HVStringLocalizer.h"
#include "MenuItem+HVKitAdditions.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNValueTypesDisplay.h"

#include <QAction>

namespace TNValueTypesDisplayTests {

// The tests query one shared display object for names, numbers, images and menu items, and compare
// the answers with literal tables. Failed lookups answer 0, a null string or an invalid value;
// some also report to standard error, which a test can read only if its OutputCapture exists
// before the call. Menu items come back as plain QAction pointers that the tests delete once they
// have read them. The last two tests build on the store fixture, because landmarks and collections
// are managed objects that need a context.
TNValueTypesDisplay &display()
{
    return *TNValueTypesDisplay::sharedInstance();
}

TEST(TNValueTypesDisplayTest, landmarkNamesCompareExactlyAndUnknownNamesGiveZero)
{
    EXPECT_EQ(display().landmarkTypeForString(QStringLiteral("geocache")), 10u);
    // Case matters. The 0 for a failed match is also a valid landmark type, so callers can't tell
    // the two apart by the number.
    EXPECT_EQ(display().landmarkTypeForString(QStringLiteral("Geocache")), 0u);
    EXPECT_EQ(display().landmarkTypeForString(QString()), 0u);
    EXPECT_EQ(display().landmarkTypeForString(QStringLiteral("trailHead")), 1u);
    EXPECT_EQ(display().nameForLandmarkType(7), QStringLiteral("mountain"));
    EXPECT_EQ(display().imageNameForLandmarkType(3, 1), QStringLiteral("waterSource"));
    // The names end at 10, the last value in the landmark menu below; the next number gives a null
    // string.
    EXPECT_TRUE(display().nameForLandmarkType(11).isNull());
    // Number objects: nil stays nil both ways.
    EXPECT_FALSE(display().landmarkTypeValueForString(QString()).isValid());
    EXPECT_TRUE(display().stringForLandmarkTypeValue(QVariant()).isNull());
    EXPECT_EQ(display().stringForLandmarkTypeValue(QVariant(9)), QStringLiteral("ruin"));
}

TEST(TNValueTypesDisplayTest, zoomLevelsTheirKeysAndImages)
{
    // The zoom level falls as the level number rises, 14, 12, 7, so the two must not be swapped or
    // compared with each other.
    const struct
    {
        quint64 level;
        const char *name;
        const char *key;
        int zoomLevel;
        const char *image;
    } cases[] = {
        {0, "street", "zoomStreetLevel", 14, "signpost"},
        {1, "overview", "zoomOverviewLevel", 12, "motorized"},
        {2, "country", "zoomCountryLevel", 7, "globe"},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(display().nameForLandmarkDisplayZoomLevelType(entry.level), QLatin1String(entry.name));
        EXPECT_EQ(display().zoomLevelForLandmarkDisplayZoomLevel(entry.level), entry.zoomLevel);
        EXPECT_EQ(display().imageNameForLandmarkDisplayZoomLevelType(entry.level, 0), QLatin1String(entry.image));
        // Compared with the localizer's own answer for the key, so the test does not depend on the
        // language in use.
        EXPECT_EQ(display().localizedNameForLandmarkDisplayZoomLevelType(entry.level),
                  HVStringLocalizer::localize(QLatin1String(entry.key), static_cast<HVStringLocalizerDelegate *>(nullptr)));
        EXPECT_EQ(display().landmarkZoomLevelTypeForString(QLatin1String(entry.name)), entry.level);
    }
    // The key is really there: the text is not the key itself.
    EXPECT_NE(display().localizedNameForLandmarkDisplayZoomLevelType(1), QStringLiteral("zoomOverviewLevel"));
    OutputCapture capture;
    // A null string gives 0, the same as "street", and only the report tells them apart.
    EXPECT_EQ(display().landmarkZoomLevelTypeForString(QString()), 0u);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for string != nil"));
}

TEST(TNValueTypesDisplayTest, networkTypesMapBothWaysAndTheDisposedMarkerHasNoName)
{
    // The position in this list is the type number, which the loop relies on in both directions.
    const QStringList names{QStringLiteral("osm"), QStringLiteral("local"), QStringLiteral("freehand"),
                            QStringLiteral("currentLocation")};
    for (quint64 type = 0; type < 4; ++type) {
        EXPECT_EQ(display().mappedStringForNetworkType(type), names[qsizetype(type)]);
        EXPECT_EQ(display().mappedNetworkTypeForString(names[qsizetype(type)]), type);
    }
    OutputCapture capture;
    // 4 is the type a via point carries after dispose().
    EXPECT_TRUE(display().mappedStringForNetworkType(4).isNull());
    EXPECT_EQ(display().mappedNetworkTypeForString(QStringLiteral("offroad")), 0u);
    const QByteArray reports = capture.standardError();
    // One null name and one unknown string make two failed lookups, and each is expected to leave
    // its report.
    EXPECT_EQ(reports.count("#ensure failed for resultValue != nil"), 2) << reports.toStdString();
}

TEST(TNValueTypesDisplayTest, menusListTheirValuesInOrder)
{
    // Reads and deletes the items in one pass, so a list handed to it must not be used again.
    const auto values = [](const QList<QAction *> &items) {
        QList<quint64> list;
        for (QAction *item : items) {
            list << item->data().toULongLong();
            delete item;
        }
        return list;
    };
    OutputCapture capture; // images the bundle lacks are reported
    // The order is that of the menu, not of the numbers: 256 comes before 128. Each value is a
    // single bit.
    EXPECT_EQ(values(display().roadNetworkTypeMenuItems()), (QList<quint64>{1, 8, 16, 32, 64, 256, 128}));
    EXPECT_EQ(values(display().landmarkTypeMenuItems()), (QList<quint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(values(display().landmarkDisplayZoomLevelMenuItems()), (QList<quint64>{0, 1, 2}));
    const QList<quint64> sports = values(display().sportActivityTypeMenuItems());
    // The menu leaves out type 0, hence one item fewer than there are activity types.
    EXPECT_EQ(sports.size(), display().sportActivityTypes().size() - 1);
    EXPECT_FALSE(sports.contains(0u));
    EXPECT_EQ(display().roadNetworkTypeForString(QStringLiteral("footpaths")), 1u);
    EXPECT_EQ(display().stringForRoadNetworkTypeValue(QVariant(128)), QStringLiteral("roads"));
    EXPECT_FALSE(display().roadNetworkTypeValueForString(QString()).isValid());
}

TEST(TNValueTypesDisplayTest, landmarkItemsShowTheirImageAsATemplate)
{
    OutputCapture capture;
    const QList<QAction *> items = display().landmarkTypeMenuItems() + display().landmarkDisplayZoomLevelMenuItems();
    for (QAction *item : items) {
        const QIcon image = HVKitAdditions::normalImage(item);
        EXPECT_FALSE(image.isNull()) << item->text().toStdString();
        // A mask icon is drawn from its shape alone and takes its colour from the surroundings,
        // which is why no separate highlighted image is expected.
        EXPECT_TRUE(image.isMask());
        EXPECT_TRUE(HVKitAdditions::hiliteImage(item).isNull());
    }
    qDeleteAll(items);
    // Checked last, when both menus have been built, so a missing image in either one would be in
    // the captured text.
    EXPECT_FALSE(capture.standardError().contains("normalImage != nil"));
}

TEST(TNValueTypesDisplayTest, swatchesAreTheLabelColourOutlinedWhiteWhenHighlighted)
{
    const unsigned red = 2;
    for (const bool hilite : {false, true}) {
        const QImage swatch = TNValueTypesDisplay::imageForMenuItemWithLabelColor(red, hilite);
        // ASSERT, because the pixel reads below are valid only for this size; the last pixel is
        // (23, 10).
        ASSERT_EQ(swatch.size(), QSize(24, 11));
        const QColor outline = hilite ? QColor(Qt::white) : QColor(85, 85, 85);
        // Two opposite corners plus one point each on the top and left edges.
        for (const QPoint corner : {QPoint(0, 0), QPoint(23, 10), QPoint(12, 0), QPoint(0, 5)})
            EXPECT_EQ(swatch.pixelColor(corner).rgb(), outline.rgb()) << hilite << corner.x() << corner.y();
        EXPECT_EQ(swatch.pixelColor(12, 5).rgb(), UXLabelColor::labelColorNormalWithIndex(red).rgb());
        // (1, 1) touches the corner diagonally and already has the fill colour, so the outline is
        // one pixel wide.
        EXPECT_EQ(swatch.pixelColor(1, 1).rgb(), UXLabelColor::labelColorNormalWithIndex(red).rgb());
    }
}

TEST(TNValueTypesDisplayTest, colourItemsRepresentTheLabelColoursAndSnapToThem)
{
    const auto valueType = HVColorValueType::valueType();
    const QList<QAction *> items = display().colorMenuItems();
    QVariantList colours;
    valueType->enumerateValues([&](const QVariant &value) { colours << value; });
    // The loop reads both lists by the same index, so a difference in length has to stop the test
    // here. It also relies on the menu following the order of enumerateValues.
    ASSERT_EQ(items.size(), colours.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->data().value<QColor>(), valueType->colorForValue(colours[i]).value<QColor>());
        EXPECT_FALSE(HVKitAdditions::normalImage(items[i]).isNull());
        // Unlike the landmark items, colour items carry a second image, since a swatch keeps its
        // own colours and changes its outline when highlighted.
        EXPECT_FALSE(HVKitAdditions::hiliteImage(items[i]).isNull());
    }
    qDeleteAll(items);
    const QColor red = valueType->colorForLabelColor(2);
    EXPECT_EQ(display().mappedLabelColorForColor(red), red);
    // A blue with an alpha of 3 out of 255 matches no label colour, and the answer is an invalid
    // QColor rather than some default.
    EXPECT_FALSE(display().mappedLabelColorForColor(QColor(1, 2, 250, 3)).isValid());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, and each test gets
// a new store.
class TNValueTypesDisplayStoreTest : public TNStoreFixture
{
};

TEST_F(TNValueTypesDisplayStoreTest, aLandmarkWithoutLevelIsShownFromStreetLevel)
{
    auto landmark = std::dynamic_pointer_cast<TNLandmark>(insert(QStringLiteral("TNLandmark")));
    // The cast gives null if the inserted object is not a TNLandmark, and the next lines
    // dereference it.
    ASSERT_TRUE(landmark);
    // An invalid variant clears the level, and the answer falls back to that of level 0, which is
    // 14.
    landmark->setDisplayZoomLevel(QVariant());
    EXPECT_EQ(display().zoomLevelForLandmark(*landmark), 14);
    landmark->setDisplayZoomLevel(2);
    EXPECT_EQ(display().zoomLevelForLandmark(*landmark), 7);
}

TEST_F(TNValueTypesDisplayStoreTest, collectionItemsCarryTheCollectionAndRunTheBlockUnlessDisabled)
{
    EXPECT_TRUE(display().menuItemsForCollections({}, {}).isEmpty());
    auto named = std::dynamic_pointer_cast<TNCollection>(insert(QStringLiteral("TNCollection")));
    auto untitled = std::dynamic_pointer_cast<TNCollection>(insert(QStringLiteral("TNCollection")));
    ASSERT_TRUE(named && untitled);
    named->setTitle(QStringLiteral("Alps"));
    QVariantList chosen;
    // The second list names the collections whose items are disabled. The block refers to the
    // local list of chosen values, so the items must not be triggered after this test returns.
    const QList<QAction *> items = display().menuItemsForCollections(
        {named, untitled}, {untitled}, [&](QAction *, const QVariant &represented) { chosen << represented; });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Alps"));
    EXPECT_EQ(HVKitAdditions::identifier(items[0]), named->identifier());
    EXPECT_EQ(items[1]->text(), HVStringLocalizer::localize(QStringLiteral("untitled"), static_cast<HVStringLocalizerDelegate *>(nullptr)));
    // The item's data holds the collection itself, so the comparison is by identity and not by
    // title.
    EXPECT_EQ(platform::objectFromVariant<TNCollection>(items[1]->data()), untitled);
    EXPECT_FALSE(items[1]->isEnabled());
    items[0]->trigger();
    // Triggering a disabled QAction does nothing, so only the first item reaches the block and the
    // list ends with one entry.
    items[1]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(platform::objectFromVariant<TNCollection>(chosen[0]), named);
    qDeleteAll(items);
}

} // namespace TNValueTypesDisplayTests
