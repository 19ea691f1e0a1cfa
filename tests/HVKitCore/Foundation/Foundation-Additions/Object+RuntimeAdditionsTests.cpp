/*
 * Tests the runtime helpers: exchanging and replacing operations on registered classes, values
 * attached to objects by key, and small enumeration and archiving additions. The swizzling tests
 * depend on class registrations that run as namespace-scope constants, before any test looks the
 * classes up by name. Changes to operations are made on the class record that instances share, so
 * each swizzling test has its own base and child pair. The other tests build their objects locally
 * and need no registration.
 */
#include "Coder+HVKitAdditions.h"
#include "Object+AssociatedObjects.h"
#include "Object+HVKitAdditions.h"
#include "Object+MethodSwizzling.h"
#include "Object+TBExtensions.h"

#include "OutputCapture.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

using namespace AssociatedObjects;

namespace {

class SwizzleBase : public platform::Object
{
};
class SwizzleChild : public SwizzleBase
{
};
class ReplaceBase : public platform::Object
{
};
class ReplaceChild : public ReplaceBase
{
};

QString callBase(const char *className, const char *operation, platform::Object &self)
{
    // Looks the operation up on the named class instead of the object's own, so it reaches the
    // base version even after the child has changed. Both names must be registered, as the results
    // are dereferenced directly.
    return (*platform::ClassRegistry::classNamed(QString::fromUtf8(className))->operation(QString::fromUtf8(operation)))(self, {})
        .toString();
}

// Constants in one source file are initialised from top to bottom, so the base is registered
// before the child that names it as its superclass.
const auto swizzleBase = platform::ClassRegistration<SwizzleBase>(QStringLiteral("SwizzleTestBase"))
                             .operation(QStringLiteral("greet"), [](SwizzleBase &) { return QStringLiteral("base"); });
// The child decorates an inherited operation: its replacement calls itself by its own name,
// which after the exchange reaches the original.
const auto swizzleChild =
    platform::ClassRegistration<SwizzleChild, SwizzleBase>(QStringLiteral("SwizzleTestChild"))
        .operation(QStringLiteral("tbSuper_greet"),
                   [](SwizzleChild &self) { return callBase("SwizzleTestBase", "greet", self); })
        .operation(QStringLiteral("childGreet"), [](SwizzleChild &self) {
            // Calling itself by name is only right after the exchange, when "childGreet" leads to
            // the former "greet". Performed before that, it would call itself without end.
            return QStringLiteral("child+") + self.performOperation(QStringLiteral("childGreet")).toString();
        });

const auto replaceBase = platform::ClassRegistration<ReplaceBase>(QStringLiteral("ReplaceTestBase"))
                             .operation(QStringLiteral("title"), [](ReplaceBase &) { return QStringLiteral("title"); });
const auto replaceChild =
    platform::ClassRegistration<ReplaceChild, ReplaceBase>(QStringLiteral("ReplaceTestChild"))
        .operation(QStringLiteral("bracketedTitle"), [](ReplaceChild &self) {
            // The same pattern as above: this must not be performed until "title" has been
            // replaced, or it recurses into itself.
            return QStringLiteral("[") + self.performOperation(QStringLiteral("bracketedTitle")).toString() + QStringLiteral("]");
        });

} // namespace

TEST(MethodSwizzling, InheritedTargetGetsItsOwnCopyFirst)
{
    const auto *child = NSClassFromStringComponents({QStringLiteral("Swizzle"), QStringLiteral("Test"), QStringLiteral("Child")});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(NSSelectorFromStringComponents({QStringLiteral("child"), QStringLiteral("Greet")}), QStringLiteral("childGreet"));
    EXPECT_EQ(NSClassFromStringComponents({QStringLiteral("NoSuch"), QStringLiteral("Class")}), nullptr);

    // The child only inherits "greet", so exchanging the inherited entry directly would change the
    // base class for everyone. Afterwards "greet" runs the decorating body, whose inner call
    // returns "base", giving "child+base".
    EXPECT_TRUE(MethodSwizzling::exchangeInstanceMethod(*child, QStringLiteral("greet"), QStringLiteral("childGreet")));
    auto childObject = std::make_shared<SwizzleChild>();
    auto baseObject = std::make_shared<SwizzleBase>();
    EXPECT_EQ(childObject->performOperation(QStringLiteral("greet")).toString(), QStringLiteral("child+base"));
    // The superclass keeps its own implementation.
    EXPECT_EQ(baseObject->performOperation(QStringLiteral("greet")).toString(), QStringLiteral("base"));
}

TEST(MethodSwizzling, ReplaceInstanceSuperMethod)
{
    const auto *child = platform::ClassRegistry::classNamed(QStringLiteral("ReplaceTestChild"));
    ASSERT_NE(child, nullptr);
    // A class without the target is left alone.
    EXPECT_FALSE(MethodSwizzling::replaceInstanceSuperMethod(*child, QStringLiteral("missing"), QStringLiteral("bracketedTitle")));
    // Once replaced, "title" on the child runs the bracketing body, and its inner call reaches the
    // inherited version: "[" + "title" + "]". The base object below still answers plain "title".
    EXPECT_TRUE(MethodSwizzling::replaceInstanceSuperMethod(*child, QStringLiteral("title"), QStringLiteral("bracketedTitle")));
    EXPECT_EQ(std::make_shared<ReplaceChild>()->performOperation(QStringLiteral("title")).toString(), QStringLiteral("[title]"));
    EXPECT_EQ(std::make_shared<ReplaceBase>()->performOperation(QStringLiteral("title")).toString(), QStringLiteral("title"));
}

TEST(AssociatedObjects, SlotsAreFoundByKeyIdentity)
{
    // Two arrays with equal text are separate objects with separate addresses, and the address is
    // the key. Pointers to equal string literals would not do here, because a compiler may merge
    // those into one.
    static const char key[] = "track";
    static const char sameCharacters[] = "track";
    auto object = std::make_shared<platform::Object>();
    setAssociatedObject(*object, QStringLiteral("value"), key, HVAssociationPolicyRetainNonatomic);
    EXPECT_EQ(associatedObjectForKey(*object, key).toString(), QStringLiteral("value"));
    EXPECT_FALSE(associatedObjectForKey(*object, sameCharacters).isValid());
    EXPECT_FALSE(associatedObjectForKey(*std::make_shared<platform::Object>(), key).isValid());

    setAssociatedObjectCopy(*object, 42, sameCharacters, true);
    // Removing one slot leaves the other in place, while removeAssociatedObjects below empties
    // them all.
    removeAssociatedObjectForKey(*object, key);
    EXPECT_FALSE(associatedObjectForKey(*object, key).isValid());
    EXPECT_EQ(associatedObjectForKey(*object, sameCharacters).toInt(), 42);
    removeAssociatedObjects(*object);
    EXPECT_FALSE(associatedObjectForKey(*object, sameCharacters).isValid());
}

TEST(AssociatedObjects, PoliciesHoldObjectsStronglyOrNot)
{
    static const char strongKey[] = "strong";
    static const char plainKey[] = "plain";
    auto owner = std::make_shared<platform::Object>();
    auto held = std::make_shared<platform::Object>();
    auto referenced = std::make_shared<platform::Object>();
    std::weak_ptr<platform::Object> heldWeak = held;
    std::weak_ptr<platform::Object> referencedWeak = referenced;
    // The retaining policy makes the owner keep the object alive after the local pointer is reset.
    // Policy 0 does not, so the second object dies with its last shared pointer and its weak
    // pointer expires.
    setAssociatedObject(*owner, platform::toVariant(held), strongKey, HVAssociationPolicyRetain);
    setAssociatedObject(*owner, platform::toVariant(referenced), plainKey, 0);
    EXPECT_EQ(platform::objectFromVariant(associatedObjectForKey(*owner, plainKey)), referenced);
    held.reset();
    referenced.reset();
    EXPECT_FALSE(heldWeak.expired());
    EXPECT_TRUE(referencedWeak.expired());
    // A plain reference to an object that has gone reads as nil, never as a dangling object.
    EXPECT_FALSE(associatedObjectForKey(*owner, plainKey).isValid());

    // Values go with their object: a later object never sees them.
    const void *address = owner.get();
    owner.reset();
    auto later = std::make_shared<platform::Object>();
    // An allocator may or may not reuse the freed address. Only when it does can stale values show
    // up under the new object, so the check is conditional.
    if (later.get() == address) {
        EXPECT_FALSE(associatedObjectForKey(*later, strongKey).isValid());
    }
}

TEST(AssociatedObjects, ObjectWithoutSharedOwnerIsRefused)
{
    static const char key[] = "k";
    // This object lives on the stack with no shared pointer owning it. The call reports a failed
    // expectation on standard error and stores nothing, so the read that follows finds no value.
    platform::Object local;
    OutputCapture capture;
    setAssociatedObject(local, 1, key, HVAssociationPolicyRetain);
    EXPECT_FALSE(associatedObjectForKey(local, key).isValid());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed"));
}

TEST(RuntimeAdditions, PerformTimesAndSingleObjectEnumeration)
{
    int runs = 0;
    HVKitAdditions::performTimes(0, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    HVKitAdditions::performTimes(3, [&] { ++runs; });
    EXPECT_EQ(runs, 3);

    auto object = std::make_shared<platform::Object>();
    auto other = std::make_shared<platform::Object>();
    EXPECT_TRUE(TBEnumerable::containsEnumerableObject(object, object));
    EXPECT_FALSE(TBEnumerable::containsEnumerableObject(object, other));
    // A single object behaves as a collection of one element that contains only itself.
    EXPECT_EQ(TBEnumerable::elementCount(object), 1u);
}

TEST(RuntimeAdditions, CoderSubscriptsWriteNothingForNil)
{
    platform::KeyedArchiver archiver;
    HVKitAdditions::setObjectForKeyedSubscript(archiver, QStringLiteral("Alps"), QStringLiteral("name"));
    // An invalid variant stands for nil, and its key is left out of the archive altogether. That
    // is why the reader can tell by containsValueForKey that nothing was written, instead of
    // finding an empty entry.
    HVKitAdditions::setObjectForKeyedSubscript(archiver, QVariant(), QStringLiteral("missing"));
    const QByteArray data = archiver.encodedData();
    ASSERT_FALSE(data.isEmpty());
    platform::KeyedUnarchiver unarchiver(data);
    EXPECT_EQ(HVKitAdditions::objectForKeyedSubscript(unarchiver, QStringLiteral("name")).toString(), QStringLiteral("Alps"));
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("missing")));
    EXPECT_FALSE(HVKitAdditions::objectForKeyedSubscript(unarchiver, QStringLiteral("missing")).isValid());
}
