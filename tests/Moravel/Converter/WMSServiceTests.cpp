// A map service read from its dictionary: the list filter, the values, the zoom range and the
// coverage (bounds, outline, containment and drawing).

#include "AbstractMapServer.h"
#include "WMSService.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace WMSServiceTestsFile {

// HVMakeGeoPoint takes the projected x and y first, then longitude and latitude. The containment
// checks use the degrees, so x and y stay 0.
GeoPoint coveragePoint(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

std::shared_ptr<WMSService> serviceWith(const QVariantMap &dictionary)
{
    return WMSService::serviceWithDictionary(dictionary);
}

// Each text becomes one list entry. A list under GeoCoverage is read as an outline of "lon,lat"
// corners, while a single text is read as a rectangle.
QVariantMap coverageList(std::initializer_list<const char *> points)
{
    QVariantList list;
    for (const char *point : points)
        list.append(QString::fromLatin1(point));
    return {{QStringLiteral("Identifier"), QStringLiteral("wms.test")}, {QStringLiteral("GeoCoverage"), list}};
}

// The copy test needs nothing from a server but an object whose pointer it can compare, so the
// identifier is all that is defined here.
class NamedServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.named"); }
};

} // namespace WMSServiceTestsFile

using WMSServiceTestsFile::coverageList;
using WMSServiceTestsFile::coveragePoint;
using WMSServiceTestsFile::serviceWith;

TEST(WMSService, TheListFilterKeepsEntriesOfTheKindWithAQuality)
{
    // The one entry that passes the filter is this one, which is why the identifier check in the
    // loop can compare against a fixed text.
    const QVariantMap good{{"WMSRequest", "ve"}, {"QualityLayer", 2}, {"Identifier", "quadkey.roads"}};
    struct Case
    {
        const char *name;
        QVariantMap dictionary;
        QString kind;
        bool kept;
    } cases[] = {
        {"of the kind", good, "ve", true},
        {"another kind", good, "ortho", false},
        {"empty", {}, "ve", false},
        {"quality 0", {{"WMSRequest", "ve"}, {"QualityLayer", 0}}, "ve", false},
        {"no quality", {{"WMSRequest", "ve"}}, "ve", false},
        {"no request kind", {{"QualityLayer", 2}}, "ve", false},
    };
    for (const Case &c : cases) {
        // With a kind as second argument the factory answers null for an entry that does not fit.
        // The one-argument form used by serviceWith builds a service even from an empty
        // dictionary.
        const auto service = WMSService::serviceWithDictionary(c.dictionary, c.kind);
        EXPECT_EQ(service != nullptr, c.kept) << c.name;
        // EXPECT_EQ does not stop the test, so a null service has to be kept away from the
        // identifier check.
        if (service) {
            EXPECT_EQ(service->identifier(), "quadkey.roads") << c.name;
        }
    }
}

TEST(WMSService, ValuesAreReadFromTheDictionary)
{
    const auto service = serviceWith({{"Name", "Roads"},
                                      {"Identifier", "quadkey.roads"},
                                      {"Comment", "© someone"},
                                      {"TermsURL", "https://127.0.0.1/terms"},
                                      {"QualityLayer", 3},
                                      {"WMSRequest", "ve"},
                                      {"WMSWGS84Extend", 0.5}});
    EXPECT_EQ(service->name(), "Roads");
    EXPECT_EQ(service->termsAndConditionsURL(), "https://127.0.0.1/terms");
    // Without "Copyright" the copyright text is the comment.
    EXPECT_EQ(service->copyright(), "© someone");
    service->setValueForKey(QStringLiteral("Copyright"), QStringLiteral("© owner"));
    EXPECT_EQ(service->copyright(), "© owner");
    EXPECT_EQ(service->quality(), 3);
    EXPECT_TRUE(service->available());
    EXPECT_TRUE(service->isRequestType("ve"));
    EXPECT_TRUE(service->isFixedGridService());
    // The single number stands for both directions, so 0.5 becomes a size of 0.5 × 0.5 degrees.
    EXPECT_EQ(service->geoExtend(), (CGSize{0.5, 0.5}));
    EXPECT_EQ(service->geoSource(), nullptr);
    // Just the two ends of the description are compared, because what follows "0x" may differ from
    // run to run.
    EXPECT_TRUE(service->description().endsWith(" quadkey.roads quality:3 (Roads)")) << service->description().toStdString();
    EXPECT_TRUE(service->description().startsWith("<WMSService 0x"));

    // Without QualityLayer the quality is 0 and the service counts as unavailable. The kind "vt"
    // has no fixed grid, whereas "ve" and "kh" have one.
    const auto plain = serviceWith({{"WMSRequest", "vt"}, {"WMSWGS84Extend", 0}});
    EXPECT_EQ(plain->quality(), 0);
    EXPECT_FALSE(plain->available());
    EXPECT_FALSE(plain->isFixedGridService());
    EXPECT_TRUE(serviceWith({{"WMSRequest", "kh"}})->isFixedGridService());
    // Absent or 0, the extent is 0.04 degrees both ways.
    EXPECT_EQ(plain->geoExtend(), (CGSize{0.04, 0.04}));
    EXPECT_EQ(serviceWith({})->geoExtend(), (CGSize{0.04, 0.04}));
}

// The range is a first level and a count. "14,9" is put in order as 9 to 14, which makes 14 − 9 +
// 1 = 6 levels. In "x,3" the unreadable number counts as 0, giving 0 to 3, four levels. When both
// keys are present, ZoomLevel wins.
TEST(WMSService, ZoomRangeFromALevelCountOrTwoLevelsInEitherOrder)
{
    struct Case
    {
        QVariantMap dictionary;
        NSRange range;
    } cases[] = {
        {{{"ZoomLevel", 5}}, {0, 5}},
        {{{"ZoomLevelRange", "14,9"}}, {9, 6}},
        {{{"ZoomLevelRange", "9,14"}}, {9, 6}},
        {{{"ZoomLevelRange", "x,3"}}, {0, 4}},
        {{{"ZoomLevel", 3}, {"ZoomLevelRange", "9,14"}}, {0, 3}},
        {{}, {0, 0}},
    };
    for (const Case &c : cases) {
        const auto service = serviceWith(c.dictionary);
        EXPECT_EQ(service->zoomLevelRange(), c.range) << c.range.location << "+" << c.range.length;
    }
    // A count of 5 means levels 0 to 4, so 5 itself is already outside.
    const auto five = serviceWith({{"ZoomLevel", 5}});
    EXPECT_TRUE(five->isZoomLevelInRange(0));
    EXPECT_TRUE(five->isZoomLevelInRange(4));
    EXPECT_FALSE(five->isZoomLevelInRange(5));
    EXPECT_FALSE(five->isZoomLevelInRange(-1));
    // Both named levels belong to the range: it starts at 9 and its six levels end at 14.
    const auto range = serviceWith({{"ZoomLevelRange", "14,9"}});
    EXPECT_FALSE(range->isZoomLevelInRange(8));
    EXPECT_TRUE(range->isZoomLevelInRange(9));
    EXPECT_TRUE(range->isZoomLevelInRange(14));
    EXPECT_FALSE(range->isZoomLevelInRange(15));
    // Without either key no level is in range, and the range is asked again next time.
    const auto none = serviceWith({});
    for (long level = 0; level <= 18; ++level)
        EXPECT_FALSE(none->isZoomLevelInRange(level));
    // A count of 2 covers levels 0 and 1. Had the empty range from the loop above been kept, level
    // 1 would still be refused here.
    none->setValueForKey(QStringLiteral("ZoomLevel"), 2);
    EXPECT_TRUE(none->isZoomLevelInRange(1));
}

TEST(WMSService, CoverageTextIsARectangle)
{
    const auto service = serviceWith({{"Identifier", "wms.swiss"}, {"GeoCoverage", "5.9,45.8,10.5,47.8"}});
    // The four numbers are west, south, east and north, in that order.
    const GeoRect bounds = service->geoBounds();
    EXPECT_EQ(bounds.botLeft.lon, 5.9);
    EXPECT_EQ(bounds.botLeft.lat, 45.8);
    EXPECT_EQ(bounds.topRight.lon, 10.5);
    EXPECT_EQ(bounds.topRight.lat, 47.8);
    // The text supplies degrees and nothing else, so x and altitude keep the values of
    // HVZeroGeoRect.
    EXPECT_EQ(bounds.botLeft.x, HVZeroGeoRect.botLeft.x);
    EXPECT_EQ(bounds.botLeft.alt, HVZeroGeoRect.botLeft.alt);
    // The first point lies inside on both axes. Each of the next two breaks one axis: 11.0 is east
    // of 10.5, and 48.0 is north of 47.8.
    EXPECT_TRUE(service->containsGeoPoint(coveragePoint(8.5, 47.4)));
    EXPECT_FALSE(service->containsGeoPoint(coveragePoint(11.0, 47.4)));
    EXPECT_FALSE(service->containsGeoPoint(coveragePoint(8.5, 48.0)));
    // Corners given the other way round span the same rectangle.
    const auto reversed = serviceWith({{"Identifier", "wms.swiss"}, {"GeoCoverage", "10.5,47.8,5.9,45.8"}});
    EXPECT_TRUE(reversed->containsGeoPoint(coveragePoint(8.5, 47.4)));
}

TEST(WMSService, CoverageListIsAPolygonAndItsBounds)
{
    // An L: the square 0…10 × 0…10 without its north-east quarter.
    const auto service = serviceWith(coverageList({"0,0", "10,0", "10,5", "5,5", "5,10", "0,10"}));
    // The first two points lie in the two arms of the L. The third, (8, 8), is inside the bounds
    // but in the missing quarter, so it shows that containment follows the outline and not the
    // bounding box.
    EXPECT_TRUE(service->containsGeoPoint(coveragePoint(2, 8)));
    EXPECT_TRUE(service->containsGeoPoint(coveragePoint(8, 2)));
    EXPECT_FALSE(service->containsGeoPoint(coveragePoint(8, 8)));
    const GeoRect bounds = service->geoBounds();
    EXPECT_EQ(bounds.botLeft.lon, 0);
    EXPECT_EQ(bounds.botLeft.lat, 0);
    EXPECT_EQ(bounds.topRight.lon, 10);
    EXPECT_EQ(bounds.topRight.lat, 10);

    // The missing point is skipped; an invalid point starts the bounds afresh from the next one.
    const auto skipping = serviceWith(coverageList({"1,2,300", "-366,-188", "3,4", "5,1"}));
    // The points that count are (1,2), (3,4) and (5,1), which give longitude 1 to 5 and latitude 1
    // to 4. The third number in "1,2,300" does not affect the bounds.
    const GeoRect skipped = skipping->geoBounds();
    EXPECT_EQ(skipped.botLeft.lon, 1);
    EXPECT_EQ(skipped.botLeft.lat, 1);
    EXPECT_EQ(skipped.topRight.lon, 5);
    EXPECT_EQ(skipped.topRight.lat, 4);
    const auto restarting = serviceWith(coverageList({"1,2", "500,4", "3,4", "5,1", "6,7"}));
    // Longitude 500 is invalid and discards the (1,2) gathered before it. From (3,4), (5,1) and
    // (6,7) come longitude 3 to 6 and latitude 1 to 7.
    const GeoRect restarted = restarting->geoBounds();
    EXPECT_EQ(restarted.botLeft.lon, 3);
    EXPECT_EQ(restarted.botLeft.lat, 1);
    EXPECT_EQ(restarted.topRight.lon, 6);
    EXPECT_EQ(restarted.topRight.lat, 7);
}

TEST(WMSService, IncompleteCoverageFailsTheAssertion)
{
    // Three corners are too few for an outline. Bounds and containment both depend on it, so both
    // raise the assertion.
    const auto three = serviceWith(coverageList({"0,0", "10,0", "10,10"}));
    EXPECT_THROW(three->geoBounds(), platform::InternalInconsistencyException);
    EXPECT_THROW(three->containsGeoPoint(coveragePoint(1, 1)), platform::InternalInconsistencyException);
    const auto none = serviceWith({{"Identifier", "wms.none"}});
    // The message must be examined as well as the type, hence the explicit try. ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        none->coveragePath();
        ADD_FAILURE() << "no assertion";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_NE(QString::fromUtf8(exception.what()).indexOf("incomplete GeoCoverage for service wms.none"), -1)
            << exception.what();
    }
    // A new list rebuilds the outline.
    none->updateCoveragePathWithArray({"0,0", "4,0", "4,4", "0,4"});
    // The earlier exception leaves the service usable: once four corners are supplied, containment
    // works on the same object.
    EXPECT_TRUE(none->containsGeoPoint(coveragePoint(2, 2)));
}

TEST(WMSService, ACopyIsWritableAndHasNoServer)
{
    const auto server = std::make_shared<WMSServiceTestsFile::NamedServer>();
    const auto service = serviceWith({{"Identifier", "wms.a"}, {"GeoCoverage", "0,0,10,10"}});
    service->setMapServer(server);
    EXPECT_EQ(service->mapServer(), server);
    const auto copy = service->copy();
    // The copy takes over the dictionary but not the link to the server.
    EXPECT_EQ(copy->mapServer(), nullptr);
    copy->setValueForKey(QStringLiteral("GeoCoverage"), QStringLiteral("20,20,30,30"));
    // Setting an invalid QVariant clears the key, so reading it back gives an invalid value.
    copy->setValueForKey(QStringLiteral("Identifier"), QVariant());
    EXPECT_TRUE(copy->containsGeoPoint(coveragePoint(25, 25)));
    EXPECT_FALSE(copy->valueForKey(QStringLiteral("Identifier")).isValid());
    // The original still covers 0 to 10 degrees and keeps its identifier, so changes to the copy
    // do not reach it.
    EXPECT_TRUE(service->containsGeoPoint(coveragePoint(5, 5)));
    EXPECT_EQ(service->identifier(), "wms.a");
}

TEST(WMSService, DrawingFillsTheCoverageInTheMapsGrid)
{
    // The map shows longitude 1…11 and latitude 1…11 on 100 × 100 pixels; the service covers the
    // western half.
    GeoRect grid = HVZeroGeoRect;
    // Each corner pairs a pixel position with degrees. Here 100 pixels span 10 degrees, or 10
    // pixels a degree, so the coverage's east edge at longitude 6 falls on x = (6 − 1) × 10 = 50.
    grid.botLeft = HVMakeGeoPoint(0, 0, 1, 1);
    grid.topRight = HVMakeGeoPoint(100, 100, 11, 11);
    const auto service = serviceWith(coverageList({"1,1", "6,1", "6,11", "1,11"}));
    QImage image(100, 100, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the background needs a known colour before the
    // unpainted half can be checked.
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read. The scope is declared after the
        // painter and therefore goes away before it.
        QPainter painter(&image);
        painter.setBrush(Qt::red);
        // The drawing call receives no painter, so the context wrapping this one has to be made
        // current first.
        platform::GraphicsContext::Scope scope(platform::GraphicsContext::graphicsContextWithCGContext(&painter, false));
        service->drawWithCalibrationGeoRect(grid);
    }
    // Column 20 is longitude 3, inside the coverage, and column 80 is longitude 9, outside it. Row
    // 50 is mid-height, so the check does not depend on which way latitude runs.
    EXPECT_EQ(image.pixelColor(20, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(80, 50), QColor(Qt::white));
}
