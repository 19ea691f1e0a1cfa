// The vocabularies of the track network: activity types with their names and road-network kinds,
// the sport activity of a route and how a route was made.

#include "OutputCapture.h"

#include "HVMapping.h"
#include "HVStringLocalizer.h"
#include "TNActivityType.h"
#include "TNRoadNetworkValueType.h"
#include "TNRouteCreationValueType.h"
#include "TNSportActivityValueType.h"
#include "TrackNetworkModelManager+ActivityTypes.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

using Manager = TrackNetworkModelManagerActivityTypes;

// Gathers the values in the order the callback receives them, so a test can compare the order of
// an enumeration as well as its content.
QVariantList enumerated(const HVEnumValueType &valueType)
{
    QVariantList values;
    valueType.enumerateValues([&](const QVariant &value) { values.append(value); });
    return values;
}

// Brings each variant to long long, so lists compare by number whatever number type the variants
// hold. A variant that cannot be converted would turn up as 0.
QList<long long> asIntegers(const QVariantList &values)
{
    QList<long long> integers;
    for (const QVariant &value : values)
        integers.append(value.toLongLong());
    return integers;
}

// Looks a key up in the framework's own string table. The tests compare a value type's text with
// this answer instead of a literal, so they hold in whatever language the tests run.
QString inTable(const QString &key, const char *table)
{
    return HVStringLocalizer::frameworkBundle().localizedStringForKey(key, QString(), QString::fromLatin1(table));
}

// Runs the block while capturing standard error, where the diagnostics go while tests run.
QByteArray diagnosticsOf(const std::function<void()> &block)
{
    // The capture has to exist before the block runs, and its text is read while it is still
    // alive. The block's results leave through variables it captures by reference.
    OutputCapture capture;
    block();
    return capture.standardError();
}

} // namespace

TEST(TNValueTypes, ActivityTypesNameEachBitBothWays)
{
    // Apart from 0, each value is a single bit: 1, 8, 16 and so on up to 256. Each row is checked
    // from number to name and back.
    const std::pair<unsigned, const char *> table[] = {
        {0, "undefined"}, {1, "walking"},     {8, "hiking"},       {16, "biking"},
        {32, "bikingMTB"}, {64, "bikingRace"}, {128, "driving"},   {256, "motorbike"},
    };
    for (const auto &[value, name] : table) {
        EXPECT_EQ(Manager::stringForActivityTypes(qulonglong(value)), QString::fromLatin1(name)) << value;
        EXPECT_EQ(Manager::activityTypesForString(QString::fromLatin1(name)).toULongLong(), value) << name;
    }
    // The unused bits and combinations of bits have no name; nil is "undefined" both ways.
    for (const unsigned unnamed : {2u, 4u, 9u, 512u})
        EXPECT_TRUE(Manager::stringForActivityTypes(qulonglong(unnamed)).isNull()) << unnamed;
    // Three kinds of nothing are kept apart here: a nil value has the name "undefined", a null
    // name has the value 0, and an unknown name has an invalid variant. Since toULongLong() gives
    // 0 for an invalid variant too, the unknown name has to be checked with isValid().
    EXPECT_EQ(Manager::stringForActivityTypes(QVariant()), QStringLiteral("undefined"));
    EXPECT_EQ(Manager::activityTypesForString(QString()).toULongLong(), 0u);
    EXPECT_FALSE(Manager::activityTypesForString(QStringLiteral("walkingMTB")).isValid());
    // Any kind of number finds its name.
    EXPECT_EQ(Manager::stringForActivityTypes(256), QStringLiteral("motorbike"));
    // A floating-point variant must find the same entry as the integer 16, so the look-up may not
    // depend on the type stored in the variant.
    EXPECT_EQ(Manager::stringForActivityTypes(16.0), QStringLiteral("biking"));
}

TEST(TNValueTypes, RoadNetworkTypesEnumerateMotorbikeBeforeCarWithNamesAndIcons)
{
    const auto valueType = TNRoadNetworkValueType::valueType();
    // The order is not numeric: 256 comes before 128, while the rest ascend. Sorting the values
    // would break this.
    EXPECT_EQ(asIntegers(enumerated(*valueType)), (QList<long long>{1, 8, 16, 32, 64, 256, 128}));

    // Columns are value, name and icon. The icon cannot be derived from the name: 256 is
    // "roadsMotorbike" but shows "motorbiking".
    const std::tuple<unsigned, const char *, const char *> table[] = {
        {1, "footpaths", "walking"},        {8, "hikingTrails", "hiking"},          {16, "cycleLanes", "biking"},
        {32, "mtbTrails", "bikingMTB"},     {64, "roadsRaceBike", "bikingRace"},    {256, "roadsMotorbike", "motorbiking"},
        {128, "roads", "016-car-front-black"},
    };
    for (const auto &[value, name, icon] : table) {
        const QString expectedName = QString::fromLatin1(name);
        EXPECT_EQ(valueType->stringForValue(qulonglong(value)), expectedName) << value;
        EXPECT_EQ(valueType->valueForString(expectedName).toULongLong(), value) << name;
        EXPECT_EQ(valueType->imageNameForValue(qulonglong(value)), QString::fromLatin1(icon)) << value;
        // Both sides read the same table, so a missing entry could still satisfy this line. The
        // next one therefore also demands a text that differs from the key.
        EXPECT_EQ(valueType->localizedStringForValue(qulonglong(value)), inTable(expectedName, "TNValueTypes")) << value;
        EXPECT_NE(valueType->localizedStringForValue(qulonglong(value)), expectedName) << "no text for " << name;
        // The manager's conversions are the value type's.
        EXPECT_EQ(Manager::roadNetworkTypeForActivityType(qulonglong(value)), expectedName);
        EXPECT_EQ(Manager::activityTypeForRoadNetworkType(expectedName).toULongLong(), value);
    }
    EXPECT_EQ(Manager::roadNetworkTypeForActivityType(16), QStringLiteral("cycleLanes"));
    EXPECT_EQ(Manager::activityTypeForRoadNetworkType(QStringLiteral("roads")).toULongLong(), 128u);
}

TEST(TNValueTypes, RoadNetworkTypeAnswersNilWithADiagnosticForWhatItDoesNotKnow)
{
    const auto valueType = TNRoadNetworkValueType::valueType();
    EXPECT_EQ(valueType->stringForValue(QVariant()), QStringLiteral("undefined"));
    EXPECT_EQ(valueType->stringForValue(qulonglong(0)), QStringLiteral("undefined"));
    EXPECT_EQ(valueType->valueForString(QStringLiteral("undefined")).toULongLong(), 0u);
    EXPECT_EQ(valueType->valueForString(QString()).toULongLong(), 0u);
    // The 0 read in the line before would also come from an invalid variant. This makes sure that
    // a null name gives a real 0, unlike the unknown name below.
    EXPECT_TRUE(valueType->valueForString(QString()).isValid());
    EXPECT_FALSE(valueType->valueForString(QStringLiteral("motorways")).isValid());

    // Both strings start as "x" because a fresh QString is already null. Only an assignment from
    // the calls below can make the later isNull() checks pass.
    QString name = QStringLiteral("x");
    QString text = QStringLiteral("x");
    // 2 is a bit without a name. Both calls share one capture, so the check on the report shows
    // that at least one of them wrote it, not which one.
    const QByteArray nameReports = diagnosticsOf([&] {
        name = valueType->stringForValue(2);
        text = valueType->localizedStringForValue(2);
    });
    EXPECT_TRUE(name.isNull());
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(nameReports.contains("#ensure failed for string != nil")) << nameReports.constData();

    QString icon = QStringLiteral("x");
    // 0 does have a name, "undefined", but no icon, so the image look-up needs a report of its
    // own.
    const QByteArray iconReports = diagnosticsOf([&] { icon = valueType->imageNameForValue(0); });
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(iconReports.contains("#ensure failed for imageName != nil")) << iconReports.constData();
}

TEST(TNValueTypes, ActivityToRoadNetworkMappingIsBuiltOnceFromTheEnumeration)
{
    const auto mapping = Manager::activityTypeToRoadNetworkTypeMapping();
    ASSERT_TRUE(mapping);
    // Compares addresses, not contents: a second call must hand out the same object instead of
    // building an equal one.
    EXPECT_EQ(mapping.get(), Manager::activityTypeToRoadNetworkTypeMapping().get());
    // One entry for each of the seven enumerated values.
    EXPECT_EQ(mapping->count(), 7u);
    EXPECT_EQ(mapping->valueForLeftKey(qulonglong(256)).toString(), QStringLiteral("roadsMotorbike"));
    EXPECT_EQ(mapping->valueForRightKey(QStringLiteral("hikingTrails")).toULongLong(), 8u);
    // 0 is not enumerated, yet nil answers its name, and a nil name answers 0.
    EXPECT_FALSE(mapping->valueForLeftKey(qulonglong(0)).isValid());
    EXPECT_EQ(mapping->valueForLeftKey(QVariant()).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(mapping->valueForRightKey(QVariant()).toULongLong(), 0u);
}

TEST(TNValueTypes, SportActivitiesListFifteenNamesFromHikingToOther)
{
    const auto valueType = TNSportActivityValueType::valueType();
    // The rows stand in the expected order of the enumeration, not by number: 12 comes first and 0
    // last. Moving a row changes what the test demands.
    const std::pair<int, const char *> table[] = {
        {12, "hiking"},   {1, "walking"},    {2, "nordicWalking"}, {3, "running"},        {4, "biking"},
        {6, "bikingMTB"}, {5, "bikingRace"}, {7, "skating"},       {8, "swimming"},       {9, "skiing"},
        {13, "snowboarding"}, {10, "skiTouring"}, {14, "motorbiking"}, {11, "driving"},   {0, "other"},
    };
    QList<long long> order;
    for (const auto &[value, name] : table) {
        order.append(value);
        const QString expectedName = QString::fromLatin1(name);
        EXPECT_EQ(valueType->stringForValue(value), expectedName) << value;
        EXPECT_EQ(valueType->valueForString(expectedName).toInt(), value) << name;
        // Here the icon carries the same name as the value, unlike the icons of the road networks.
        EXPECT_EQ(valueType->imageNameForValue(value), expectedName) << value;
        EXPECT_EQ(valueType->localizedStringForValue(value), inTable(expectedName, "SportActivities")) << value;
        EXPECT_NE(valueType->localizedStringForValue(value), expectedName) << "no text for " << name;
    }
    EXPECT_EQ(asIntegers(enumerated(*valueType)), order);
    // The rows cover the numbers 0 to 14 without a gap, which makes 15 values and 15 itself the
    // first unknown number, as used at the end of this test.
    EXPECT_EQ(order.size(), SportActivityTypeCount);

    EXPECT_EQ(valueType->stringForValue(QVariant()), QStringLiteral("other"));
    EXPECT_EQ(valueType->valueForString(QString()).toInt(), 0);
    EXPECT_TRUE(valueType->valueForString(QString()).isValid());
    EXPECT_FALSE(valueType->valueForString(QStringLiteral("rowing")).isValid());
    QString name = QStringLiteral("x");
    const QByteArray reports = diagnosticsOf([&] { name = valueType->stringForValue(15); });
    EXPECT_TRUE(name.isNull());
    EXPECT_TRUE(reports.contains("#ensure failed for string != nil")) << reports.constData();
}

TEST(TNValueTypes, RouteCreationTypesArePlannedThenRecording)
{
    const auto valueType = TNRouteCreationValueType::valueType();
    EXPECT_EQ(asIntegers(enumerated(*valueType)), (QList<long long>{0, 1}));
    EXPECT_EQ(valueType->stringForValue(0), QStringLiteral("planned"));
    EXPECT_EQ(valueType->stringForValue(1), QStringLiteral("recording"));
    // A nil value counts as 0 and so answers "planned"; a null name answers 0 in the other
    // direction.
    EXPECT_EQ(valueType->stringForValue(QVariant()), QStringLiteral("planned"));
    EXPECT_EQ(valueType->valueForString(QStringLiteral("recording")).toInt(), 1);
    EXPECT_EQ(valueType->valueForString(QString()).toInt(), 0);
    EXPECT_FALSE(valueType->valueForString(QStringLiteral("imported")).isValid());

    // The texts are keyed "creationType.<name>".
    EXPECT_EQ(valueType->localizedStringForValue(1), inTable(QStringLiteral("creationType.recording"), "TNValueTypes"));
    EXPECT_EQ(valueType->localizedStringForValue(0), inTable(QStringLiteral("creationType.planned"), "TNValueTypes"));
    EXPECT_NE(valueType->localizedStringForValue(1), QStringLiteral("creationType.recording"));
    // The base's image name: none.
    EXPECT_TRUE(valueType->imageNameForValue(1).isEmpty());

    QString name = QStringLiteral("x");
    // Only 0 and 1 are known, so 2 is the first number that must answer null and leave a report.
    const QByteArray reports = diagnosticsOf([&] { name = valueType->stringForValue(2); });
    EXPECT_TRUE(name.isNull());
    EXPECT_TRUE(reports.contains("#ensure failed for string != nil")) << reports.constData();
}
