/*
 * Checks the run-time class system through the small model classes of KeyValueTestModel.h: lookup
 * by name, factories, the superclass chain, inherited keys, operations called by name, equality,
 * and objects carried in variants. ClassRegistry hands out the ClassInfo for a name, and objects
 * find the same information through objectClass(), so most tests compare what the two paths say.
 * The expected versions, keys and results repeat what the model registers and must change together
 * with it. The last test adds a class to the shared registry and leaves it there.
 */
#include "KeyValueTestModel.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kvotest;
using platform::ClassInfo;
using platform::ClassRegistry;
using platform::Object;

TEST(ObjectTests, RegisteredClassesAnswerNameSuperclassVersionAndFactory)
{
    struct Case
    {
        const char *name;
        const char *superclass;
        int version;
        bool hasFactory;
    };
    // TestShape is the one entry without a factory; FactoriesCreateInstancesOfTheNamedClass relies
    // on that to get a null object from a class that does exist.
    const Case cases[] = {
        {"TestPoint", "NSObject", 3, true},
        {"TestWayPoint", "TestPoint", 2, true},
        {"TestTrack", "NSObject", 1, true},
        {"TestRoute", "NSObject", 0, true},
        {"TestTag", "NSObject", 0, true},
        {"TestShape", "NSObject", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ClassInfo *cls = ClassRegistry::classNamed(QString::fromLatin1(c.name));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->name(), QString::fromLatin1(c.name));
        // Fatal, because the next line goes through the pointer. Only the root class has no
        // superclass, which is checked after the loop.
        ASSERT_NE(cls->superclass(), nullptr);
        EXPECT_EQ(cls->superclass()->name(), QString::fromLatin1(c.superclass));
        EXPECT_EQ(cls->version(), c.version);
        EXPECT_EQ(cls->hasFactory(), c.hasFactory);
    }
    EXPECT_EQ(ClassRegistry::classNamed(QStringLiteral("NoSuchClass")), nullptr);
    EXPECT_EQ(ClassRegistry::rootClass().superclass(), nullptr);
    EXPECT_TRUE(ClassRegistry::classNames().contains(QStringLiteral("TestWayPoint")));
}

TEST(ObjectTests, FactoriesCreateInstancesOfTheNamedClass)
{
    const auto wayPoint = ClassRegistry::createObject(QStringLiteral("TestWayPoint"));
    ASSERT_TRUE(wayPoint);
    // The cast looks at the real C++ type, while className() gives the registered name. A factory
    // registered for the wrong type could satisfy one check and fail the other.
    EXPECT_NE(std::dynamic_pointer_cast<TestWayPoint>(wayPoint), nullptr);
    EXPECT_EQ(wayPoint->className(), QStringLiteral("TestWayPoint"));
    // A fresh instance each time.
    EXPECT_NE(ClassRegistry::createObject(QStringLiteral("TestWayPoint")), wayPoint);

    // A class without a factory and a name nobody registered give the same answer, a null pointer
    // and no exception. Callers who need to tell them apart have to ask classNamed() first.
    EXPECT_EQ(ClassRegistry::createObject(QStringLiteral("TestShape")), nullptr);
    EXPECT_EQ(ClassRegistry::createObject(QStringLiteral("NoSuchClass")), nullptr);
}

TEST(ObjectTests, IsKindOfClassFollowsTheRegisteredChain)
{
    const auto point = std::make_shared<TestPoint>();
    const auto wayPoint = std::make_shared<TestWayPoint>();
    // This C++ subclass has no registration of its own, so it answers as its nearest registered
    // base: it even counts as a member of TestWayPoint, not just as a kind of it.
    const auto unregistered = std::make_shared<UnregisteredWayPoint>();
    struct Case
    {
        std::shared_ptr<Object> object;
        const char *cls;
        bool kind;
        bool member;
    };
    // Kind accepts the class and its ancestors, member only the class itself. A way point is thus
    // a kind of TestPoint but no member of it, and a plain point is neither for TestWayPoint.
    const Case cases[] = {
        {point, "TestPoint", true, true},
        {point, "TestWayPoint", false, false},
        {point, "NSObject", true, false},
        {wayPoint, "TestPoint", true, false},
        {wayPoint, "TestWayPoint", true, true},
        {wayPoint, "TestTrack", false, false},
        {unregistered, "TestWayPoint", true, true},
        {unregistered, "TestPoint", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " of " + c.object->className().toStdString());
        EXPECT_EQ(c.object->isKindOfClass(QString::fromLatin1(c.cls)), c.kind);
        EXPECT_EQ(c.object->isMemberOfClass(QString::fromLatin1(c.cls)), c.member);
    }
    EXPECT_TRUE(wayPoint->isKindOfClass(*ClassRegistry::classNamed(QStringLiteral("TestPoint"))));

    // The chain starts at the object's own class and ends at the root, and the order is part of
    // the expectation.
    const QList<const ClassInfo *> chain = wayPoint->objectClass().classChain();
    QStringList names;
    for (const ClassInfo *cls : chain)
        names.append(cls->name());
    EXPECT_EQ(names, (QStringList{"TestWayPoint", "TestPoint", "NSObject"}));
}

TEST(ObjectTests, SubclassesInheritKeysDependentKeysAndOperations)
{
    const ClassInfo &wayPoint = *ClassRegistry::classNamed(QStringLiteral("TestWayPoint"));
    for (const char *key : {"name", "altitude", "type", "latitude", "displayName", "label", "perimeter", "bounds"})
        EXPECT_TRUE(wayPoint.hasKey(QString::fromLatin1(key))) << key;
    // Keys pass down to subclasses and never up: perimeter, which TestWayPoint has, stays unknown
    // to its superclass.
    EXPECT_FALSE(ClassRegistry::classNamed(QStringLiteral("TestPoint"))->hasKey(QStringLiteral("perimeter")));

    // Expanded transitively: label depends on displayName, which depends on name and type.
    const QStringList affecting = wayPoint.keyPathsForValuesAffectingKey(QStringLiteral("label"));
    // Compared as sets, since the order of the key paths is not promised here. The key asked
    // about, label, is not in its own result.
    EXPECT_EQ(QSet<QString>(affecting.begin(), affecting.end()),
              (QSet<QString>{"displayName", "name", "type"}));
    // The same dependencies followed the other way: name changes displayName, and through it
    // label, although label does not name it directly.
    const QStringList affected = wayPoint.keysAffectedByKey(QStringLiteral("name"));
    EXPECT_EQ(QSet<QString>(affected.begin(), affected.end()), (QSet<QString>{"displayName", "label"}));

    EXPECT_TRUE(wayPoint.respondsToOperation(QStringLiteral("resetType")));
    EXPECT_FALSE(wayPoint.respondsToOperation(QStringLiteral("fly")));

    // Key kinds are inferred from the C++ types, unless the class says otherwise.
    const ClassInfo &track = *ClassRegistry::classNamed(QStringLiteral("TestTrack"));
    // key() answers a pointer that is used unchecked here, so these four keys must stay registered
    // in TestTrack.
    EXPECT_EQ(track.key(QStringLiteral("points"))->kind, platform::KeyKind::OrderedToMany);
    EXPECT_EQ(track.key(QStringLiteral("tags"))->kind, platform::KeyKind::UnorderedToMany);
    EXPECT_EQ(track.key(QStringLiteral("owner"))->kind, platform::KeyKind::ToOne);
    EXPECT_EQ(track.key(QStringLiteral("distance"))->kind, platform::KeyKind::Attribute);
    EXPECT_FALSE(track.automaticallyNotifiesObserversForKey(QStringLiteral("distance")));
    EXPECT_TRUE(track.automaticallyNotifiesObserversForKey(QStringLiteral("owner")));
}

TEST(ObjectTests, OperationsAreCalledByNameAndUnknownOnesRaise)
{
    const auto point = std::make_shared<TestPoint>();
    point->setName(QStringLiteral("P"));
    point->setType(4);
    EXPECT_EQ(point->performOperation(QStringLiteral("describe"), {QStringLiteral("x")}).toString(), QStringLiteral("P:x"));
    // An operation without a result answers an invalid variant. That it ran at all shows in the
    // type, which goes from 4 back to 0.
    EXPECT_FALSE(point->performOperation(QStringLiteral("resetType")).isValid());
    EXPECT_EQ(point->type(), 0);

    // The subclass's operation of the same name wins.
    const auto wayPoint = std::make_shared<TestWayPoint>();
    wayPoint->setName(QStringLiteral("W"));
    EXPECT_EQ(wayPoint->performOperation(QStringLiteral("describe"), {QStringLiteral("y")}).toString(),
              QStringLiteral("way point W:y"));

    // Caught by hand because the text of the reason matters too. Only its beginning is compared,
    // as the object's address follows and differs from run to run.
    try {
        point->performOperation(QStringLiteral("fly"));
        FAIL() << "an unknown operation must raise";
    } catch (const platform::InvalidArgumentException &e) {
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("-[TestPoint fly]: unrecognized selector sent to instance 0x")))
            << e.reason().toStdString();
    }
}

TEST(ObjectTests, DescriptionEqualityAndHashDefaultToIdentity)
{
    const auto a = std::make_shared<TestPoint>();
    const auto b = std::make_shared<TestPoint>();
    // The expected address is formatted with the same %p conversion, so the test does not depend
    // on how a platform prints pointers.
    EXPECT_EQ(a->description(), QStringLiteral("<TestPoint: %1>").arg(QString::asprintf("%p", a.get())));
    EXPECT_TRUE(a->isEqual(a.get()));
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    // Both objects are alive at once and so have different addresses, which is what makes
    // different identity hashes a fair expectation.
    EXPECT_NE(a->hash(), b->hash());

    // A class with equality of its own is compared through it, also inside values and lists.
    const auto tag1 = std::make_shared<TestTag>(QStringLiteral("hill"));
    const auto tag2 = std::make_shared<TestTag>(QStringLiteral("hill"));
    const auto tag3 = std::make_shared<TestTag>(QStringLiteral("lake"));
    EXPECT_TRUE(platform::isEqual(platform::toVariant(tag1), platform::toVariant(tag2)));
    EXPECT_FALSE(platform::isEqual(platform::toVariant(tag1), platform::toVariant(tag3)));
    // Objects that compare equal must hash equal, or hashed containers would fail to find them.
    EXPECT_EQ(tag1->hash(), tag2->hash());
    // The left side wraps a typed list and the right side is a plain list of variants. They are
    // equal element by element: tag1 matches tag2 by its text, tag3 matches itself.
    EXPECT_TRUE(platform::isEqual(platform::toVariant(QList<std::shared_ptr<TestTag>>{tag1, tag3}),
                                  QVariantList{platform::toVariant(tag2), platform::toVariant(tag3)}));
}

TEST(ObjectTests, ObjectsTravelInVariantsAndNullStaysApartFromNil)
{
    const auto wayPoint = std::make_shared<TestWayPoint>();
    const QVariant value = platform::toVariant(wayPoint);
    EXPECT_TRUE(platform::isObject(value));
    EXPECT_EQ(platform::objectFromVariant<TestWayPoint>(value), wayPoint);
    EXPECT_EQ(platform::objectFromVariant<TestPoint>(value), wayPoint);
    // Asking for an unrelated class gives a null pointer, whereas asking for the base class
    // TestPoint above gives the same object.
    EXPECT_EQ(platform::objectFromVariant<TestTrack>(value), nullptr);
    EXPECT_FALSE(platform::toVariant(std::shared_ptr<TestPoint>()).isValid());

    struct Case
    {
        const char *what;
        QVariant value;
        bool nil;
        bool null;
    };
    // Nil is an invalid variant; null is a valid value that stands for nothing. Zero and the empty
    // string are neither, so a test for nil must not be replaced by one for emptiness.
    const Case cases[] = {
        {"invalid", QVariant(), true, false},
        {"null object", platform::null(), false, true},
        {"zero", QVariant(0), false, false},
        {"empty string", QVariant(QString()), false, false},
        {"object", value, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::isNil(c.value), c.nil);
        EXPECT_EQ(platform::isNull(c.value), c.null);
        EXPECT_EQ(platform::isNilOrNull(c.value), c.nil || c.null);
        // Only the last row holds value, so only there may an object come out; the null object
        // must not pass for one.
        EXPECT_EQ(platform::objectFromVariant(c.value) != nullptr, c.value == value);
    }
    EXPECT_TRUE(platform::null() == platform::null());
    EXPECT_FALSE(platform::null() == QVariant());

    // Lists of objects read back from either list form.
    const auto point = std::make_shared<TestPoint>();
    const QVariant objects = platform::toVariant(QList<std::shared_ptr<TestPoint>>{point, wayPoint});
    const QVariant values = QVariantList{platform::toVariant(point), QVariant(3), platform::toVariant(wayPoint)};
    for (const QVariant &list : {objects, values}) {
        EXPECT_EQ(platform::objectListFromVariant<TestPoint>(list), (QList<std::shared_ptr<TestPoint>>{point, wayPoint}));
        // Elements of another type are left out instead of becoming null entries: the 3 disappears
        // from both results, and the plain point from this one.
        EXPECT_EQ(platform::objectListFromVariant<TestWayPoint>(list).size(), 1);
    }
}

TEST(ObjectTests, AnUnobservedObjectCarriesOnePointerForObservation)
{
    struct Plain : std::enable_shared_from_this<Plain>
    {
        virtual ~Plain() = default;
    };
    // Plain has the same virtual table pointer and weak self reference as a shared polymorphic
    // object, so the difference is exactly what Object adds. A new data member in Object breaks
    // this on purpose.
    EXPECT_EQ(sizeof(Object), sizeof(Plain) + sizeof(void *));
    const auto point = std::make_shared<TestPoint>();
    EXPECT_EQ(point->observationInfo(), nullptr);
}

TEST(ObjectTests, ClassesRegisteredAtRunTimeAreSeenByEveryThread)
{
    struct LateClass : TestPoint
    {
    };
    // Created before the registration and asked again after it, so an answer remembered from the
    // first className() call would show up as a mismatch in the threads.
    const auto late = std::make_shared<LateClass>();
    // Before its registration the object answers for its registered base.
    EXPECT_EQ(late->className(), QStringLiteral("TestPoint"));

    // Static, so that the registration object lasts until the program ends and not just for this
    // test.
    [[maybe_unused]] static const auto registration = platform::ClassRegistration<LateClass, TestPoint>(QStringLiteral("LateClass"))
                                         .version(9)
                                         .property(QStringLiteral("late"), [](const LateClass &) { return 42; });
    // The threads only count mismatches, and the test thread judges the sum once. A failure thus
    // gives one message instead of up to 8000.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (late->className() != QLatin1String("LateClass") || late->valueForKey(QStringLiteral("late")).toInt() != 42
                    || late->objectClass().version() != 9)
                    ++wrong;
            }
        });
    }
    // Joining comes before the count is read and before the locals that the threads captured by
    // reference go away.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
