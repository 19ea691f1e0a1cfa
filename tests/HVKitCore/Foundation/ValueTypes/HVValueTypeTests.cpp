/*
 * Checks how value types describe a property's values: their class, operators, formatters, text,
 * stored form, order and size. Each type is reached through valueType(), which hands out one
 * shared instance, so tests compare types by pointer. The first tests put the same questions to
 * the whole family, and later ones follow single types through conversion from value to text or to
 * stored form and back. The last tests look a type up from a model object, a key path or a class,
 * using two small model classes registered at start-up and operations added by name while a test
 * runs.
 */
#include "DurationFormatter.h"
#include "HVBoolValueType.h"
#include "HVColorValueType.h"
#include "HVDateTimeValueType.h"
#include "HVDateValueType.h"
#include "HVDistanceValueType.h"
#include "HVDurationValueType.h"
#include "HVEnumValueType.h"
#include "HVLengthValueType.h"
#include "HVMapping.h"
#include "HVNumberValueType.h"
#include "HVRatingValueType.h"
#include "HVStringValueType.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"

#include "Color+UXLabelColor.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Null.h"

#include <QFont>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A small model: a route with a title, a distance and a creator with a name.
class TestPerson : public platform::Object
{
public:
    QString name() const { return QStringLiteral("Ann"); }
};

// Only creator and next are registered as properties. The distance exists merely as the operation
// that names its value type, and nothing is registered for a title, which gives the lookup test a
// key without a type.
class TestRoute : public platform::Object
{
public:
    std::shared_ptr<TestPerson> creator() const { return _creator; }
    void setCreator(std::shared_ptr<TestPerson> creator) { _creator = std::move(creator); }
    std::shared_ptr<TestRoute> next() const { return _next; }
    void setNext(std::shared_ptr<TestRoute> next) { _next = std::move(next); }

private:
    std::shared_ptr<TestPerson> _creator;
    // Owning pointer: a chain of routes must not lead back to itself, or the routes would keep
    // each other alive.
    std::shared_ptr<TestRoute> _next;
};

// Kept at file scope for the side effect: the constructor chain runs before main, so the class and
// its operation are known by the time a test looks them up. The operation's name is the key
// followed by "ValueType".
const auto personRegistration = platform::ClassRegistration<TestPerson>(QStringLiteral("TestValueTypePerson"))
                                    .property(QStringLiteral("name"), &TestPerson::name)
                                    .operation(QStringLiteral("nameValueType"),
                                               [](TestPerson &) { return HVStringValueType::valueType(); });
// The name given here, not the C++ class name, is what registerClassOperation must be given to add
// operations to this class later.
const auto routeRegistration =
    platform::ClassRegistration<TestRoute>(QStringLiteral("TestValueTypeRoute"))
        .property(QStringLiteral("creator"), &TestRoute::creator, &TestRoute::setCreator)
        .property(QStringLiteral("next"), &TestRoute::next, &TestRoute::setNext)
        .operation(QStringLiteral("distanceValueType"), [](TestRoute &) { return HVDistanceValueType::valueType(); });

// Unpacks a lookup's answer so that it can be compared with a shared instance. Tests that expect
// no type look at the variant itself, because Null and nil mean different things there.
std::shared_ptr<HVValueType> typeOf(const QVariant &answer)
{
    return HVValueType::fromVariant(answer);
}

} // namespace

TEST(HVValueType, EachClassHasOneSharedInstance)
{
    EXPECT_EQ(HVDateValueType::valueType(), HVDateValueType::valueType());
    // Both pointers are brought to the base type so that they can be compared as the same kind of
    // pointer; a date and a date with time must be separate instances.
    EXPECT_NE(std::static_pointer_cast<HVValueType>(HVDateValueType::valueType()),
              std::static_pointer_cast<HVValueType>(HVDateTimeValueType::valueType()));

    // Sized before the threads start and not resized afterwards: each thread writes only its own
    // element, so no lock is needed. The rating type is not asked for earlier in this test, so the
    // threads may be the first to request it, all at once.
    std::vector<std::shared_ptr<HVRatingValueType>> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing its own copy while the
    // threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = HVRatingValueType::valueType(); });
    for (auto &thread : threads)
        thread.join();
    // Reading is allowed only after the joins above, which make the threads' writes visible here.
    for (const auto &instance : seen)
        EXPECT_EQ(instance, seen.front());
}

// Pins the fixed answers of the whole family in one table. A new type needs a row here, and a
// changed number shows up under the name of its row.
TEST(HVValueType, WhatEachTypeAnswers)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<HVValueType> type;
        QMetaType valueClass;
        unsigned attributeType;
        int editorControl;
        QList<unsigned> operators;
        QVariantList typicalValues;
    };
    // Shared by the numeric, rating and date rows. Lists are compared element by element, so the
    // order of the operators counts as well as their presence: 4 and 5 come before 0.
    const QList<unsigned> ordered = {4, 5, 0, 1, 2, 3};
    const Case cases[] = {
        {"base", HVValueType::valueType(), QMetaType::fromType<platform::Null>(), 0, 0, {4}, {}},
        {"string", HVStringValueType::valueType(), QMetaType::fromType<QString>(), 700, 1, {4, 5, 8, 99, 9},
         {QStringLiteral("Apple Computer")}},
        {"number", HVNumberValueType::valueType(), QMetaType::fromType<double>(), 500, 1, ordered, {1024}},
        {"distance", HVDistanceValueType::valueType(), QMetaType::fromType<double>(), 500, 1, ordered, {42195}},
        {"length", HVLengthValueType::valueType(), QMetaType::fromType<double>(), 500, 1, ordered, {1.8, 1000}},
        {"duration", HVDurationValueType::valueType(), QMetaType::fromType<double>(), 500, 1, ordered, {3600}},
        {"bool", HVBoolValueType::valueType(), QMetaType::fromType<platform::Null>(), 800, 2, {4, 5}, {}},
        {"enum", HVEnumValueType::valueType(), QMetaType::fromType<platform::Null>(), 200, 3, {4, 5}, {}},
        {"colour", HVColorValueType::valueType(), QMetaType::fromType<QColor>(), 1800, 6, {4, 5},
         {UXLabelColor::labelColorNormalWithIndex(2), UXLabelColor::labelColorNormalWithIndex(7)}},
        {"rating", HVRatingValueType::valueType(), QMetaType::fromType<platform::Null>(), 100, 3, ordered, {0, 5}},
        {"date and time", HVDateTimeValueType::valueType(), QMetaType::fromType<QDateTime>(), 900, 5, ordered,
         {QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())}},
        {"date", HVDateValueType::valueType(), QMetaType::fromType<QDateTime>(), 900, 5, ordered,
         {QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.type->valueClass(), c.valueClass) << c.name;
        EXPECT_EQ(c.type->valueAttributeType(), c.attributeType) << c.name;
        EXPECT_EQ(c.type->editorControlType(), c.editorControl) << c.name;
        EXPECT_EQ(c.type->predicateOperatorTypes(), c.operators) << c.name;
        // The typical values are also what the text size is measured from, so changing them
        // changes the size a type asks for.
        EXPECT_EQ(c.type->typicalValues(), c.typicalValues) << c.name;
    }
}

TEST(HVValueType, FormattersOfTheTypes)
{
    EXPECT_EQ(HVValueType::valueType()->formatterWithOptions({}), nullptr);
    EXPECT_EQ(HVStringValueType::valueType()->formatterWithOptions({}), nullptr);
    EXPECT_EQ(HVNumberValueType::valueType()->formatterWithOptions({}), nullptr);
    // The cast gives null both for a missing formatter and for one of another class, so a single
    // check covers the two.
    EXPECT_NE(std::dynamic_pointer_cast<LocalizedDistanceFormatter>(HVDistanceValueType::valueType()->formatterWithOptions({})),
              nullptr);
    auto length = std::dynamic_pointer_cast<LocalizedLengthFormatter>(HVLengthValueType::valueType()->formatterWithOptions({}));
    ASSERT_NE(length, nullptr);
    // Lengths and distances have the same class, attribute type and operators; the formatter is
    // what sets them apart, so one must not pass for the other.
    EXPECT_EQ(std::dynamic_pointer_cast<LocalizedDistanceFormatter>(length), nullptr);
    auto duration = std::dynamic_pointer_cast<DurationFormatter>(HVDurationValueType::valueType()->formatterWithOptions({}));
    ASSERT_NE(duration, nullptr);
    EXPECT_FALSE(duration->formatsZero());
    // The first formatter is still held by duration, so its address cannot be reused and a
    // different pointer really means a different object. A caller may therefore change its
    // formatter without affecting another caller's.
    EXPECT_NE(HVDurationValueType::valueType()->formatterWithOptions({}), duration) << "a new formatter each time";

    auto dateTime = std::dynamic_pointer_cast<platform::DateFormatter>(HVDateTimeValueType::valueType()->formatterWithOptions({}));
    ASSERT_NE(dateTime, nullptr);
    EXPECT_EQ(dateTime->dateStyle(), platform::DateFormatter::Style::Short);
    EXPECT_EQ(dateTime->timeStyle(), platform::DateFormatter::Style::Short);
    auto date = std::dynamic_pointer_cast<platform::DateFormatter>(HVDateValueType::valueType()->formatterWithOptions({}));
    ASSERT_NE(date, nullptr);
    // Both date types use the same formatter class; the missing time style is what distinguishes
    // the plain date.
    EXPECT_EQ(date->timeStyle(), platform::DateFormatter::Style::None);
}

// The base answers are what a type gives when it adds nothing of its own: no text, Null for parsed
// text, and stored values passed through unchanged in both directions.
TEST(HVValueType, BaseAndEnumConversions)
{
    auto base = HVValueType::valueType();
    // QString's comparison treats null and empty strings alike, so this accepts either. The enum
    // checks below use isNull() and are stricter.
    EXPECT_EQ(base->stringForValue(42), QStringLiteral(""));
    EXPECT_TRUE(platform::isNull(base->valueForString(QStringLiteral("x"))));
    EXPECT_EQ(base->storedValueForTypeValue(42), QVariant(42));
    EXPECT_EQ(base->typeValueForStoredValue(QStringLiteral("s")), QVariant(QStringLiteral("s")));

    auto enumeration = HVEnumValueType::valueType();
    // Without values of its own the plain enum type counts even 3 as void, enumerates nothing and
    // has no name, image, icon or colour for it.
    EXPECT_TRUE(enumeration->isVoidValue(3));
    int calls = 0;
    enumeration->enumerateValues([&](const QVariant &) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(enumeration->localizedStringForValue(3).isNull());
    EXPECT_TRUE(enumeration->imageNameForValue(3).isNull());
    EXPECT_TRUE(enumeration->iconForValue(3).isNull());
    EXPECT_FALSE(enumeration->colorForValue(3).isValid());
}

// Only the exact lower-case text "true" reads as YES. False is stored as an invalid variant, which
// reads back as false, so both values survive the round trip.
TEST(HVValueType, BooleansAreStoredAsTrueOrNothing)
{
    auto type = HVBoolValueType::valueType();
    struct Case
    {
        QVariant stored;
        bool value;
    };
    // The last row stores a real boolean true, not text, and it still reads as false: the
    // conversion goes by the stored text and does not accept a boolean in its place.
    const Case cases[] = {
        {QStringLiteral("true"), true}, {QStringLiteral("TRUE"), false}, {QStringLiteral("True"), false},
        {QVariant(), false},            {QStringLiteral("1"), false},    {true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(type->typeValueForStoredValue(c.stored), QVariant(c.value)) << qPrintable(c.stored.toString());
    EXPECT_EQ(type->storedValueForTypeValue(true), QVariant(QStringLiteral("true")));
    EXPECT_FALSE(type->storedValueForTypeValue(false).isValid());
    EXPECT_EQ(type->storedValueForBoolValue(true), QVariant(QStringLiteral("true")));
    EXPECT_TRUE(type->boolValueForStoredValue(QStringLiteral("true")));
}

// The number of stars is the rating, in both directions: 3 gives "★★★", and "★★★" gives 3 again.
// Zero is the empty string.
TEST(HVValueType, RatingsAreStars)
{
    auto type = HVRatingValueType::valueType();
    const char *const stars[] = {"", "★", "★★", "★★★", "★★★★", "★★★★★"};
    for (int rating = 0; rating <= 5; ++rating) {
        const QString text = QString::fromUtf8(stars[rating]);
        EXPECT_EQ(type->stringForValue(rating), text);
        EXPECT_EQ(type->localizedStringForValue(rating), text);
        EXPECT_EQ(type->valueForString(text).toInt(), rating);
    }
    QVariantList values;
    type->enumerateValues([&](const QVariant &value) { values.append(value); });
    // Zero can be converted but is not offered among the values, so a list built from the
    // enumeration has no entry for "no rating".
    EXPECT_EQ(values, (QVariantList{1, 2, 3, 4, 5}));
}

TEST(HVValueType, LabelColoursSnapToTheNearestWithinATenth)
{
    auto type = HVColorValueType::valueType();
    const QColor red = UXLabelColor::labelColorNormalWithIndex(2).toRgb();
    // Moves the red label colour by the given amounts. Clamping keeps the components within 0 to
    // 1, as fromRgbF requires, but it can also shorten a shift, so callers choose a direction that
    // leaves room.
    const auto shifted = [&](double dr, double dg, double db) {
        return QColor::fromRgbF(std::clamp(red.redF() + dr, 0.0, 1.0), std::clamp(red.greenF() + dg, 0.0, 1.0),
                                std::clamp(red.blueF() + db, 0.0, 1.0), red.alphaF());
    };
    EXPECT_EQ(type->labelColorForColor(red), 2u);
    // Every component moves by 0.05, which makes a straight-line distance of about 0.087, still
    // under a tenth. Red moves towards the middle of its range so that clamping does not swallow
    // the shift.
    const QColor near = shifted(red.redF() > 0.5 ? -0.05 : 0.05, 0.05, 0.05);
    EXPECT_EQ(type->labelColorForColor(near), 2u);
    // The answer is the label colour itself, not the slightly different colour passed in.
    EXPECT_EQ(type->mappedLabelColorForColor(near), UXLabelColor::labelColorNormalWithIndex(2));
    EXPECT_EQ(type->colorForValue(near), QVariant(UXLabelColor::labelColorNormalWithIndex(2)));
    EXPECT_EQ(type->stringForValue(near), QStringLiteral("red"));

    // One component moves by 0.2, twice the limit, again away from the nearer end of its range.
    const QColor far = shifted(0, red.greenF() > 0.5 ? -0.2 : 0.2, 0);
    const unsigned farIndex = type->labelColorForColor(far);
    EXPECT_NE(farIndex, 2u);
    // The shifted colour may happen to lie near another label. The test therefore insists only
    // that it is not red, and checks for missing text and colour just when no label matched.
    if (farIndex == UXLabelColorNone) {
        EXPECT_TRUE(type->stringForValue(far).isNull());
        EXPECT_FALSE(type->colorForValue(far).isValid());
    }
    // An invalid colour and "no label" stand for each other: each converts to the other.
    EXPECT_EQ(type->labelColorForColor(QColor()), UXLabelColorNone);
    EXPECT_FALSE(type->colorForLabelColor(UXLabelColorNone).isValid());
    EXPECT_EQ(type->colorForLabelColor(9), UXLabelColor::labelColorNormalWithIndex(9));
    EXPECT_FALSE(type->localizedStringForValue(red).isEmpty());
}

TEST(HVValueType, LabelColourTablesAndEnumeration)
{
    auto type = HVColorValueType::valueType();
    // This is the order of presentation, not of the numbers: 11 follows 6, and 7 comes next to
    // last.
    EXPECT_EQ(HVColorValueType::enumValues(), (QList<unsigned>{2, 3, 4, 5, 6, 11, 8, 9, 10, 12, 7, 13}));
    // The tables hold two entries more than the twelve labels enumerated, so their count cannot be
    // used as the number of choices.
    EXPECT_EQ(HVColorValueType::enumValueToStringMapping().count(), 14u);
    EXPECT_EQ(HVColorValueType::enumValueToColorMapping().count(), 14u);
    EXPECT_FALSE(HVColorValueType::enumValueToStringMapping().valueForLeftKey(QVariant()).isValid());

    QStringList names;
    // The enumeration hands out colours rather than numbers, and each name is found by matching
    // the colour back to its label. This also shows that no enumerated colour snaps to a
    // neighbour.
    type->enumerateValues([&](const QVariant &colour) { names.append(type->stringForValue(colour)); });
    EXPECT_EQ(names, (QStringList{"red", "orange", "brown", "yellow", "green", "magenta", "turquoise", "blue", "violet",
                                  "purple", "gray", "graphite"}));
    EXPECT_TRUE(type->isVoidValue(QVariant()));
    EXPECT_FALSE(type->isVoidValue(QColor(Qt::red)));
}

// The text holds red, green, blue and alpha in that order, each as a whole number from 0 to 255.
// An invalid colour is stored as nothing.
TEST(HVValueType, ColoursAreStoredAsTextOf255Steps)
{
    auto type = HVColorValueType::valueType();
    EXPECT_EQ(type->storedValueForColor(QColor::fromRgbF(1, 1, 1, 1)), QVariant(QStringLiteral("255,255,255,255")));
    EXPECT_EQ(type->storedValueForColor(QColor::fromRgbF(1, 0, 0, 1)), QVariant(QStringLiteral("255,0,0,255")));
    EXPECT_FALSE(type->storedValueForColor(QColor()).isValid());

    struct Case
    {
        const char *stored;
        QColor colour;
    };
    // A component that is not a number counts as 0, so "x,0,0,255" reads as opaque black. Too few
    // components give an invalid colour instead.
    const Case cases[] = {
        {"255,0,0,255", QColor::fromRgbF(1, 0, 0, 1)},
        {"255,0,0,128", QColor::fromRgbF(1, 0, 0, 128 / 255.0)},
        {"0,128,255,255", QColor::fromRgbF(0, 128 / 255.0, 1, 1)},
        {"x,0,0,255", QColor::fromRgbF(0, 0, 0, 1)},
        {"255,0,0", QColor()},
        {"", QColor()},
    };
    for (const Case &c : cases) {
        const QColor read = type->colorForStoredValue(QString::fromLatin1(c.stored));
        EXPECT_EQ(read.isValid(), c.colour.isValid()) << c.stored;
        if (c.colour.isValid()) {
            // One step is 1/255, about 0.0039, so a tolerance of 0.001 allows for rounding inside
            // QColor but not for a value one step off.
            EXPECT_NEAR(read.redF(), c.colour.redF(), 1e-3) << c.stored;
            EXPECT_NEAR(read.greenF(), c.colour.greenF(), 1e-3) << c.stored;
            EXPECT_NEAR(read.alphaF(), c.colour.alphaF(), 1e-3) << c.stored;
            // What is read is written back as the same text.
            if (!QByteArray(c.stored).startsWith('x')) {
                // The row with "x" is left out because the letter is lost in reading: black would
                // be written back as "0,0,0,255".
                EXPECT_EQ(type->storedValueForColor(read).toString(), QString::fromLatin1(c.stored));
            }
        }
    }
}

// Stored values are first turned into type values and those are compared, giving -1, 0 or 1. The
// comparators wrap the same comparison for sorting, the reverse one with the sign turned round.
TEST(HVValueType, ComparesStoredValuesThroughTheirValues)
{
    auto number = HVNumberValueType::valueType();
    EXPECT_EQ(number->compareStoredValue(1, 2), -1);
    EXPECT_EQ(number->compareStoredValue(2, 2), 0);
    EXPECT_EQ(number->compareStoredValue(3, 2), 1);
    EXPECT_EQ(number->storedValueComparator()(1, 2), -1);
    EXPECT_EQ(number->storedValueComparatorReverse()(1, 2), 1);
    EXPECT_EQ(number->compareStoredValue(QVariant(), 2), 0) << "reported and counted as the same";
    EXPECT_EQ(number->compareStoredValue(2, QVariant()), 0);

    auto boolean = HVBoolValueType::valueType();
    // Nothing stored is a proper value for this type, namely false, so it takes part in the order,
    // unlike a missing number above.
    EXPECT_EQ(boolean->compareStoredValue(QVariant(), QStringLiteral("true")), -1) << "NO before YES";

    auto string = HVStringValueType::valueType();
    // The string type answers here just as the base type does: no text for a value and Null for
    // parsed text.
    EXPECT_EQ(string->stringForStoredValue(QStringLiteral("x")), QStringLiteral(""));
    EXPECT_TRUE(platform::isNull(string->storedValueForString(QStringLiteral("x"))));
}

TEST(HVValueType, TextSizeOfTheWidestTypicalValue)
{
    QFont font;
    // A size in pixels keeps the measurement independent of the screen's resolution.
    font.setPixelSize(12);
    // Neither type has typical values, so there is nothing to measure and the size is zero
    // whatever width is proposed.
    EXPECT_EQ(HVBoolValueType::valueType()->textSizeForProposedLayoutWidth(500, font, {}), QSizeF(0, 0));
    EXPECT_EQ(HVEnumValueType::valueType()->textSizeForProposedLayoutWidth(500, font, {}), QSizeF(0, 0));
    const QSizeF string = HVStringValueType::valueType()->textSizeForProposedLayoutWidth(500, font, {});
    // Glyph widths depend on the fonts installed, so the test compares sizes and does not expect
    // exact numbers.
    EXPECT_GT(string.width(), 0);
    EXPECT_GT(string.height(), 0);
    const QSizeF length = HVLengthValueType::valueType()->textSizeForProposedLayoutWidth(500, font, {});
    EXPECT_GT(string.width(), length.width()) << "\"Apple Computer\" is wider than the widest length";
}

// A key path is followed object by object up to its last key, and the object reached there is
// asked for the type: "next.creator.name" goes through two objects and ends at the person's
// nameValueType.
TEST(HVValueType, FindsTheValueTypeOfAKeyAndAKeyPath)
{
    auto route = std::make_shared<TestRoute>();
    route->setCreator(std::make_shared<TestPerson>());
    route->setNext(std::make_shared<TestRoute>());
    route->next()->setCreator(std::make_shared<TestPerson>());

    EXPECT_EQ(typeOf(HVValueType::valueTypeForKey(*route, QStringLiteral("distance"))), HVDistanceValueType::valueType());
    // Null means that the object was reached but names no type for the key.
    EXPECT_TRUE(platform::isNull(HVValueType::valueTypeForKey(*route, QStringLiteral("title"))));
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKeyPath(*route, QStringLiteral("creator.name"))), HVStringValueType::valueType());
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKeyPath(*route, QStringLiteral("next.creator.name"))),
              HVStringValueType::valueType());
    EXPECT_TRUE(platform::isNull(HVValueType::valueTypeForKeyPath(*route, QStringLiteral("creator.age"))));

    // This route has no creator, so the walk stops before any object could be asked. The nil
    // answer keeps this apart from the Null given for "creator.age".
    auto lonely = std::make_shared<TestRoute>();
    EXPECT_TRUE(platform::isNil(HVValueType::valueTypeForKeyPath(*lonely, QStringLiteral("creator.name"))))
        << "a nil object on the way gives nil";
}

// Operations can be added to a class by name and found without an instance. This test does not
// take them back, so it should not use a key that another test expects to have no type, such as
// title.
TEST(HVValueType, ClassOperationsAndContexts)
{
    HVValueType::registerClassOperation(QStringLiteral("TestValueTypeRoute"), QStringLiteral("creationDateValueType"),
                                        [](const QVariant &) { return platform::toVariant(HVDateValueType::valueType()); });
    // Declines every context but "tiny" by returning an invalid variant, which sends the lookup on
    // to the operation without a context.
    HVValueType::registerClassOperation(QStringLiteral("TestValueTypeRoute"), QStringLiteral("lengthValueTypeInContext:"),
                                        [](const QVariant &context) {
                                            return context.toString() == QLatin1String("tiny")
                                                       ? platform::toVariant(HVLengthValueType::valueType())
                                                       : QVariant();
                                        });
    // Deliberately another type than the one above, so that the answer shows which of the two
    // operations was used.
    HVValueType::registerClassOperation(QStringLiteral("TestValueTypeRoute"), QStringLiteral("lengthValueType"),
                                        [](const QVariant &) { return platform::toVariant(HVNumberValueType::valueType()); });

    auto route = std::make_shared<TestRoute>();
    const platform::ClassInfo &routeClass = route->objectClass();
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKey(*route, QStringLiteral("creationDate"))), HVDateValueType::valueType());
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKey(routeClass, QStringLiteral("creationDate"))), HVDateValueType::valueType());
    // Asked of the class, a key without an operation gives an invalid variant.
    EXPECT_FALSE(HVValueType::valueTypeForKey(routeClass, QStringLiteral("comment")).isValid());
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKey(routeClass, QStringLiteral("length"), QStringLiteral("tiny"))),
              HVLengthValueType::valueType());
    // The operation with a context is asked first and declines "other"; lengthValueType then
    // answers with the number type.
    EXPECT_EQ(typeOf(HVValueType::valueTypeForKey(routeClass, QStringLiteral("length"), QStringLiteral("other"))),
              HVNumberValueType::valueType());
}
