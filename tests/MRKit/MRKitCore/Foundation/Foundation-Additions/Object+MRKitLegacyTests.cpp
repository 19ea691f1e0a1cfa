/*
 * Tests key-value helpers that take a QVariant holding an object, a dictionary, a list or a plain
 * value. A small registered class supplies objects whose keys can be looked up by name, and an
 * in-memory store supplies a managed object. The lookup by key answers false for things without
 * keys, whereas the collection helpers throw when the receiver cannot be enumerated. Change
 * announcements are tried from two threads, since the calling thread decides whether they are
 * made.
 */
#include "Object+MRKitLegacy.h"
#include "String+HVKitKeyPathAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A class with two readable properties; when stays an invalid variant until a test sets it.
class LegacyEntry : public platform::Object
{
public:
    double height = 0;
    QVariant when;
};

// A namespace-scope constant, so the names are registered before the first test runs. Only names
// listed here can be found by key; refresh does nothing and is there to be found as an operation.
const auto legacyEntryClass = platform::ClassRegistration<LegacyEntry>(QStringLiteral("MRKitLegacyTestEntry"))
                                  .property(QStringLiteral("height"), [](const LegacyEntry &e) { return e.height; })
                                  .property(QStringLiteral("when"), [](const LegacyEntry &e) { return e.when; })
                                  .operation(QStringLiteral("refresh"), [](LegacyEntry &) {});

std::shared_ptr<LegacyEntry> entry(double height)
{
    auto e = std::make_shared<LegacyEntry>();
    e->height = height;
    return e;
}

// Names the conversion from a list to a single QVariant, so that the elements arrive as one
// collection.
QVariant listOf(std::initializer_list<QVariant> elements)
{
    return QVariantList(elements);
}

} // namespace

TEST(StringHVKitKeyPathAdditionsTests, DropsTheFirstComponent)
{
    using HVKitKeyPathAdditions::stringByDeletingFirstKeyPathComponent;
    EXPECT_EQ(stringByDeletingFirstKeyPathComponent(QStringLiteral("a.b.c")), QStringLiteral("b.c"));
    EXPECT_EQ(stringByDeletingFirstKeyPathComponent(QStringLiteral("@avg.duration")), QStringLiteral("duration"));
    // With nothing behind the first component the result is null, not empty, and that includes a
    // path ending in a dot.
    EXPECT_TRUE(stringByDeletingFirstKeyPathComponent(QStringLiteral("a")).isNull());
    EXPECT_TRUE(stringByDeletingFirstKeyPathComponent(QString()).isNull());
    EXPECT_TRUE(stringByDeletingFirstKeyPathComponent(QStringLiteral("a.")).isNull());
}

TEST(ObjectMRKitLegacyTests, TriggerAnnouncesOnTheMainThreadOnly)
{
    const auto e = entry(1);
    int heard = 0;
    auto token = e->observe(QStringLiteral("height"), platform::KeyValueObservingOptionNew,
                            [&](platform::Object *, const platform::KeyValueChange &change) {
                                ++heard;
                                EXPECT_EQ(change.newValue.toDouble(), 1.0);
                            });
    // The height has not changed; the call only announces it, and the observer is given the
    // current value. It runs before the call returns, as the check right after shows.
    MRKitLegacy::triggerChangeValueForKey(e.get(), QStringLiteral("height"));
    EXPECT_EQ(heard, 1);

    // From another thread the call does nothing, so the count stays at 1. Joining first makes sure
    // it has finished.
    std::thread worker([&] { MRKitLegacy::triggerChangeValueForKey(e.get(), QStringLiteral("height")); });
    worker.join();
    EXPECT_EQ(heard, 1);
}

TEST(ObjectMRKitLegacyTests, HasValueForKeyAsksKeysOperationsEntitiesAndDictionaries)
{
    using MRKitLegacy::hasValueForKey;
    const QVariant object = platform::toVariant(entry(2));
    EXPECT_TRUE(hasValueForKey(object, QStringLiteral("height")));
    // An operation counts as a key too, though it has no value to read.
    EXPECT_TRUE(hasValueForKey(object, QStringLiteral("refresh")));
    EXPECT_FALSE(hasValueForKey(object, QStringLiteral("weight")));

    const QVariantMap dictionary{{QStringLiteral("present"), 1}};
    EXPECT_TRUE(hasValueForKey(dictionary, QStringLiteral("present")));
    EXPECT_FALSE(hasValueForKey(dictionary, QStringLiteral("absent")));

    // An invalid variant and a bare number answer false instead of throwing.
    EXPECT_FALSE(hasValueForKey(QVariant(), QStringLiteral("height")));
    EXPECT_FALSE(hasValueForKey(QVariant(3.0), QStringLiteral("height")));
}

TEST(ObjectMRKitLegacyTests, StoredObjectsCountTheirAttributesButNotTheirRelationships)
{
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto &diary = model->addEntity(QStringLiteral("Diary"));
    diary.addAttribute(QStringLiteral("title"), platform::AttributeType::String);
    // The relationship points back to Diary itself, so one entity is enough for both kinds of
    // property.
    diary.addToMany(QStringLiteral("entries"), QStringLiteral("Diary"));
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    platform::Error error;
    // The store has to be added, and the coordinator set on the context, before an object is
    // inserted; the entity's name is looked up through them.
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(platform::PersistentStore::InMemoryStoreType, {}, QUrl(), {},
                                                        &error));
    const auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    const auto object = context->insertNewObjectForEntityForName(QStringLiteral("Diary"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(MRKitLegacy::hasValueForKey(platform::toVariant(object), QStringLiteral("title")));
    // entries is declared in the model but is a relationship, and only attributes count.
    EXPECT_FALSE(MRKitLegacy::hasValueForKey(platform::toVariant(object), QStringLiteral("entries")));
}

TEST(ObjectMRKitLegacyTests, CountsAndPositivityOverCollections)
{
    const QVariant entries = listOf({platform::toVariant(entry(0)), platform::toVariant(entry(0)),
                                     QVariantMap{{QStringLiteral("height"), 4}}, QVariant(7)});
    // The two zeros count, because the key is there, and so does the dictionary; the number 7 has
    // no height. That gives 3 of 4.
    EXPECT_EQ(MRKitLegacy::countValuesForKey(entries, QStringLiteral("height")), 3u);
    // One value above zero is enough, here the dictionary's 4.
    EXPECT_TRUE(MRKitLegacy::hasDoubleValuesForKeyPath(entries, QStringLiteral("height")));
    EXPECT_TRUE(MRKitLegacy::hasDoubleValuesForKeyPath(entries, QStringLiteral("@avg.height")));
    // Only an operator and no key behind it, so there is nothing to look up and the answer is
    // false.
    EXPECT_FALSE(MRKitLegacy::hasDoubleValuesForKeyPath(entries, QStringLiteral("@sum")));

    // Neither 0 nor -3 is above zero, so having values is not enough.
    const QVariant zeros = listOf({platform::toVariant(entry(0)), platform::toVariant(entry(-3))});
    EXPECT_FALSE(MRKitLegacy::hasDoubleValuesForKeyPath(zeros, QStringLiteral("height")));

    // A dictionary enumerates its values.
    const QVariantMap byName{{QStringLiteral("a"), platform::toVariant(entry(1))}};
    EXPECT_EQ(MRKitLegacy::countValuesForKey(byName, QStringLiteral("height")), 1u);
}

TEST(ObjectMRKitLegacyTests, DatesCountAsSecondsSinceTheReferenceDate)
{
    auto dated = entry(0);
    // The height is 0 here, so the answer must come from the date's 120 seconds.
    dated->when = QVariant::fromValue(platform::Date(120.0));
    EXPECT_TRUE(MRKitLegacy::hasDoubleValuesForKeyPath(listOf({platform::toVariant(dated)}), QStringLiteral("when")));
    EXPECT_EQ(MRKitLegacy::doubleValueOfValue(QVariant::fromValue(platform::Date(-5.5))), -5.5);
    // One minute after the reference date, the start of 2001 in UTC, so 60. A Qt date gives the
    // same kind of number as a platform date.
    EXPECT_EQ(MRKitLegacy::doubleValueOfValue(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60.0);
    // The null object counts as 0 and so can't make a collection positive.
    EXPECT_EQ(MRKitLegacy::doubleValueOfValue(platform::null()), 0.0);
}

TEST(ObjectMRKitLegacyTests, ReceiversThatCannotEnumerateRaise)
{
    // An invalid variant, a number and a single object are no collections. Throwing keeps a wrong
    // receiver from passing as an empty one, which would look like a count of 0.
    for (const QVariant &receiver : {QVariant(), QVariant(5), platform::toVariant(entry(1))}) {
        EXPECT_THROW(MRKitLegacy::countValuesForKey(receiver, QStringLiteral("height")),
                     platform::InternalInconsistencyException);
        EXPECT_THROW(MRKitLegacy::hasDoubleValuesForKeyPath(receiver, QStringLiteral("height")),
                     platform::InternalInconsistencyException);
    }
}
