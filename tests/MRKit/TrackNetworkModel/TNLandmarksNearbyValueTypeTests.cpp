// The landmarks of a real store as the values of the landmarks-nearby filter.

#include "OutputCapture.h"

#include "TNLandmarksNearbyValueType.h"
#include "TrackNetworkModelManager+Landmarks.h"

#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Locations and landmarks with just what the look-ups read.
platform::ManagedObjectModelPtr landmarkModel()
{
    // The model is built in code, so the tests need no model file. TNLandmark names TNLocation as
    // its parent and inherits identifier and title from it, while toponym exists on landmarks
    // only. Because of this inheritance, look-ups have to tell landmarks from plain locations,
    // which several tests check.
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto &location = model->addEntity(QStringLiteral("TNLocation"));
    location.addAttribute(QStringLiteral("identifier"), platform::AttributeType::String).indexed = true;
    location.addAttribute(QStringLiteral("title"), platform::AttributeType::String);
    auto &landmark = model->addEntity(QStringLiteral("TNLandmark"), {}, QStringLiteral("TNLocation"));
    landmark.addAttribute(QStringLiteral("toponym"), platform::AttributeType::String);
    model->setVersionIdentifiers({QStringLiteral("1")});
    return model;
}

// Hands the landmark look-ups whichever context the test has put into the public member. Two
// managers can thus work on the same store through different contexts.
class LandmarkManager : public TrackNetworkModelManagerLandmarks
{
public:
    platform::ManagedObjectContextPtr context;

protected:
    platform::ManagedObjectContextPtr landmarkLookupContext() const override { return context; }
};

// Each test gets an SQLite store in its own temporary folder, with a coordinator and a manager on
// top. Members are destroyed in reverse order of declaration, so the manager goes first and the
// folder last; keep that order, because the store file must not disappear while it is still in
// use. The manager is created by its member initializer and so already exists when the constructor
// body gives it a context.
class TNLandmarksNearbyValueTypeTest : public ::testing::Test
{
protected:
    TNLandmarksNearbyValueTypeTest()
    {
        coordinator = platform::PersistentStoreCoordinator::create(landmarkModel());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Network.sqlite"))),
                                                {}, nullptr);
        manager->context = platform::ManagedObjectContext::create();
        manager->context->setPersistentStoreCoordinator(coordinator);
    }
    // The context drops its objects, including unsaved ones, while the coordinator and the folder
    // still exist.
    ~TNLandmarksNearbyValueTypeTest() override { manager->context->reset(); }

    // Inserts without saving, so a test decides for itself what reaches the store. The title is a
    // QVariant to allow a landmark without one. The toponym is set only when given, since a plain
    // TNLocation has no such attribute.
    platform::ManagedObjectPtr insert(const QString &entity, const QString &identifier, const QVariant &title,
                                      const QVariant &toponym = {})
    {
        auto object = manager->context->insertNewObjectForEntityForName(entity);
        object->setValueForKey(identifier, QStringLiteral("identifier"));
        object->setValueForKey(title, QStringLiteral("title"));
        if (toponym.isValid())
            object->setValueForKey(toponym, QStringLiteral("toponym"));
        return object;
    }

    // Collects the values in the order in which the callback receives them, so comparing the list
    // also checks the sorting.
    QStringList enumerated(const TNLandmarksNearbyValueType &valueType) const
    {
        QStringList identifiers;
        valueType.enumerateValues([&](const QVariant &value) { identifiers.append(value.toString()); });
        return identifiers;
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    std::shared_ptr<LandmarkManager> manager = std::make_shared<LandmarkManager>();
};

} // namespace

// The insertion order differs from the title order, so the expected list can only come from
// sorting. The plain location "Alder" would stand before "Alm" if locations were included.
TEST_F(TNLandmarksNearbyValueTypeTest, EnumeratesTheIdentifiersOfAllLandmarksByTitle)
{
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-hut"), QStringLiteral("Hut"), QStringLiteral("Alp"));
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-bridge"), QStringLiteral("Bridge"));
    insert(QStringLiteral("TNLocation"), QStringLiteral("P-crossing"), QStringLiteral("Alder"));
    ASSERT_TRUE(manager->context->save());
    // Unsaved landmarks count too; one without a title comes first.
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-alm"), QStringLiteral("Alm"));
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-untitled"), QVariant());

    const auto valueType = TNLandmarksNearbyValueType::valueTypeInContext(manager);
    ASSERT_TRUE(valueType);
    EXPECT_EQ(enumerated(*valueType),
              (QStringList{QStringLiteral("L-untitled"), QStringLiteral("L-alm"), QStringLiteral("L-bridge"),
                           QStringLiteral("L-hut")}));
}

// A landmark with a toponym gets two lines, the second starting with a midline ellipsis and a
// space. With no toponym, as for the bridge, or an empty one, as for the ford, the title stands
// alone without a trailing line break.
TEST_F(TNLandmarksNearbyValueTypeTest, ShowsTheTitleWithTheToponymOnASecondLine)
{
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-hut"), QStringLiteral("Hut"), QStringLiteral("Alp"));
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-bridge"), QStringLiteral("Bridge"));
    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-ford"), QStringLiteral("Ford"), QStringLiteral(""));
    insert(QStringLiteral("TNLocation"), QStringLiteral("P-crossing"), QStringLiteral("Crossing"));
    ASSERT_TRUE(manager->context->save());

    const auto valueType = TNLandmarksNearbyValueType::valueTypeInContext(manager);
    EXPECT_EQ(valueType->localizedStringForValue(QStringLiteral("L-hut")), QStringLiteral("Hut\n\u22EF Alp"));
    EXPECT_EQ(valueType->localizedStringForValue(QStringLiteral("L-bridge")), QStringLiteral("Bridge"));
    EXPECT_EQ(valueType->localizedStringForValue(QStringLiteral("L-ford")), QStringLiteral("Ford"));
    // A plain location is no landmark; an unknown identifier has no text.
    EXPECT_TRUE(valueType->localizedStringForValue(QStringLiteral("P-crossing")).isNull());
    EXPECT_TRUE(valueType->localizedStringForValue(QStringLiteral("L-gone")).isNull());
    // The identifier names itself.
    EXPECT_EQ(valueType->stringForValue(QStringLiteral("L-hut")), QStringLiteral("L-hut"));
    EXPECT_EQ(valueType->valueForString(QStringLiteral("L-hut")).toString(), QStringLiteral("L-hut"));
}

TEST_F(TNLandmarksNearbyValueTypeTest, FindsALandmarkByItsWholeIdentifierOnly)
{
    const auto hut = insert(QStringLiteral("TNLandmark"), QStringLiteral("L-hut"), QStringLiteral("Hut"));
    insert(QStringLiteral("TNLocation"), QStringLiteral("P-crossing"), QStringLiteral("Crossing"));
    // The look-up is made once before and once after saving, and has to return the same object
    // both times: pending landmarks are found as well as stored ones.
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("L-hut")), hut);
    ASSERT_TRUE(manager->context->save());
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("L-hut")), hut);
    // Differences in case, a mere prefix and the identifier of a plain location all find nothing.
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("l-hut")), nullptr);
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("L-hu")), nullptr);
    EXPECT_EQ(manager->landmarkWithIdentifier(QStringLiteral("P-crossing")), nullptr);
    EXPECT_EQ(manager->allLandmarks(), platform::ManagedObjectList{hut});

    // Starting from a real landmark proves that the null checked below was returned by the call
    // and isn't just the initial value.
    platform::ManagedObjectPtr found = hut;
    OutputCapture capture;
    // A null identifier is a breach of the look-up's precondition: it is reported on standard
    // error, and the call still returns null instead of ending the program.
    found = manager->landmarkWithIdentifier(QString());
    const QByteArray reports = capture.standardError();
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(reports.contains("#ensure failed for anIdentifier != nil")) << reports.constData();
}

// Both calls to valueTypeInContext() return the same shared object, and the second call points it
// at the other manager. A caller still holding the first pointer therefore sees the other
// manager's landmarks from then on.
TEST_F(TNLandmarksNearbyValueTypeTest, NeedsAManagerAndFollowsTheLastOneGiven)
{
    EXPECT_EQ(TNLandmarksNearbyValueType::valueType(), nullptr);

    insert(QStringLiteral("TNLandmark"), QStringLiteral("L-hut"), QStringLiteral("Hut"));
    ASSERT_TRUE(manager->context->save());
    // The second manager has its own context on the same coordinator. It sees the saved hut
    // through the store, while its unsaved landmark stays invisible to the first manager.
    auto other = std::make_shared<LandmarkManager>();
    other->context = platform::ManagedObjectContext::create();
    other->context->setPersistentStoreCoordinator(coordinator);
    other->context->insertNewObjectForEntityForName(QStringLiteral("TNLandmark"))
        ->setValueForKey(QStringLiteral("L-other"), QStringLiteral("identifier"));

    const auto first = TNLandmarksNearbyValueType::valueTypeInContext(manager);
    // This has to be checked before the second manager is given, because afterwards the same
    // object answers for that one.
    EXPECT_EQ(enumerated(*first), QStringList{QStringLiteral("L-hut")});
    // The other manager also sees its own unsaved landmark (untitled, so first).
    const auto second = TNLandmarksNearbyValueType::valueTypeInContext(other);
    EXPECT_EQ(first, second);
    EXPECT_EQ(enumerated(*first), (QStringList{QStringLiteral("L-other"), QStringLiteral("L-hut")}));

    // Once the manager is gone the type reports it and answers nothing.
    other->context->reset();
    // This releases the test's only pointer to the second manager. The value type doesn't keep it
    // alive, and it doesn't return to the first manager either, although that one still exists.
    other.reset();
    // Both results start with a placeholder, so the empty list and the null text below must come
    // from the calls themselves.
    QStringList values{QStringLiteral("x")};
    QString text = QStringLiteral("x");
    OutputCapture capture;
    values = enumerated(*first);
    text = first->localizedStringForValue(QStringLiteral("L-hut"));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(values.isEmpty());
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(reports.contains("#ensure failed for _modelManager != nil")) << reports.constData();

    // What the filter editors ask of it.
    EXPECT_EQ(first->predicateOperatorTypes(), QList<unsigned>{99});
    // These answers don't depend on a manager: they are still given after the last one has gone.
    EXPECT_EQ(first->editorControlType(), 3);
    EXPECT_EQ(first->valueClass(), QMetaType::fromType<QString>());
}
