/*
 * Checks the report about observers left at disposal, the states of a queue item, and the test for
 * whether one class overrides an operation of another. The first two work on live objects and
 * judge them by captured output, state and description. The override test works on class records,
 * which the namespace-scope registrations further down enter under their own names before the
 * tests run. Those names tie the registrations to the lookups and must change together.
 */
#include "HVObject.h"
#include "HVQueueItem.h"
#include "OutputCapture.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

TEST(HVObject, DisposeReportsObserversStillRegisteredWhileDebugging)
{
    struct Case
    {
        bool observed;
        bool debug;
        bool reported;
    };
    // A report needs both an observer and debugging; with either one missing, disposal has to stay
    // silent.
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    const bool debug = platform::debugEnabled();
    for (const Case &c : cases) {
        auto object = std::make_shared<HVObject>();
        // Declared outside the if so that the token is still alive when dispose() runs.
        std::unique_ptr<platform::ObservationToken> token;
        if (c.observed)
            token = object->observe(QStringLiteral("anything"), 0, [](platform::Object *, const platform::KeyValueChange &) {});
        platform::setDebugEnabled(c.debug);
        QByteArray err;
        {
            OutputCapture capture;
            object->dispose();
            err = capture.standardError();
        }
        // Restored before the expectations, so that the switch is changed for little more than the
        // dispose() call.
        platform::setDebugEnabled(debug);
        // Disposal goes through even when leftover observers are reported.
        EXPECT_TRUE(object->isDisposed());
        // The pattern stops before the line number, so edits in HVObject.cpp do not break it.
        EXPECT_EQ(err.contains("#Trace: [HVObject dispose] HVObject.cpp:"), c.reported) << err.constData();
        EXPECT_EQ(err.contains("#ensure failed for observationInfo == nil"), c.reported) << err.constData();
        if (!c.reported) {
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
    }
}

TEST(HVQueueItem, DisposeAndResetMoveBetweenStates)
{
    HVQueueItem item;
    EXPECT_EQ(item.state(), HVQueueItemStateInitialized);
    EXPECT_EQ(item.policy(), HVQueueItemPolicyNone);
    EXPECT_TRUE(item.error().isNull());
    EXPECT_TRUE(item.signature().isNull());
    EXPECT_EQ(item.queue(), nullptr);
    EXPECT_FALSE(item.isDisposed());

    item.setSignature(QStringLiteral("sig"));
    item.setPolicy(HVQueueItemPolicyUnique);
    // A failed state and an error give dispose() and reset() something to clear.
    item.setState(HVQueueItemStateFailed);
    item.setError(platform::Error(QStringLiteral("D"), 4));
    const QString live = item.description();
    item.dispose();
    // The value of the state word that marks a disposed item.
    EXPECT_EQ(item.state(), 9999u);
    EXPECT_TRUE(item.isDisposed());
    EXPECT_TRUE(item.error().isNull());
    const QString disposed = item.description();
    item.reset();
    // reset() brings a disposed item back to its initial state. The error is already gone by then,
    // while the signature and policy set above survive both calls.
    EXPECT_EQ(item.state(), HVQueueItemStateInitialized);
    EXPECT_FALSE(item.isDisposed());
    EXPECT_EQ(item.signature(), QStringLiteral("sig"));
    EXPECT_EQ(item.policy(), HVQueueItemPolicyUnique);

    // The qualified call bypasses the item's own override and yields the common prefix of both
    // descriptions.
    const QString base = item.platform::Object::description();
    // The item had a failed state, a policy and an error at this point, and none of them shows up
    // in the text.
    EXPECT_EQ(live, base + QStringLiteral(", signature:sig"));
    EXPECT_EQ(disposed, base + QStringLiteral(", disposed, signature:sig"));
}

namespace {

class OverrideBase : public HVObject
{
};
class OverrideDerived : public OverrideBase
{
};

QVariant answer(const char *text)
{
    return QString::fromLatin1(text);
}

// Kept as a namespace-scope object so that its initialization registers the class. The answers
// differ by class so that a call would tell which entry ran.
const auto overrideBaseClass = platform::ClassRegistration<OverrideBase>(QStringLiteral("HVObjectTestsOverrideBase"))
                                   .operation(QStringLiteral("draw"), [](OverrideBase &, const QVariantList &) { return answer("base"); })
                                   .operation(QStringLiteral("size"), [](OverrideBase &, const QVariantList &) { return answer("base"); });
// The second template argument names the superclass. "draw" is registered again, "extra" is new,
// and "size" is left out so that it can only come from the base.
const auto overrideDerivedClass = platform::ClassRegistration<OverrideDerived, OverrideBase>(QStringLiteral("HVObjectTestsOverrideDerived"))
                                      .operation(QStringLiteral("draw"), [](OverrideDerived &, const QVariantList &) { return answer("derived"); })
                                      .operation(QStringLiteral("extra"), [](OverrideDerived &, const QVariantList &) { return answer("derived"); });

} // namespace

TEST(HVObject, SelectorImplementedBySuperAnswersOverridesOnly)
{
    // The lookup result is dereferenced at once, so the registrations above must already have run.
    const platform::ClassInfo &base = *platform::ClassRegistry::classNamed(QStringLiteral("HVObjectTestsOverrideBase"));
    const platform::ClassInfo &derived = *platform::ClassRegistry::classNamed(QStringLiteral("HVObjectTestsOverrideDerived"));
    struct Case
    {
        const platform::ClassInfo &cls;
        const platform::ClassInfo &superclass;
        const char *selector;
        bool overridden;
    };
    // The answer is true when both classes know the selector through different entries. For "draw"
    // the derived class has its own entry, so it differs from the base's; for "size" both lookups
    // end at the base's entry, so nothing is overridden.
    const Case cases[] = {
        {derived, base, "draw", true},   // the derived class overrides the base's operation
        {derived, base, "size", false},  // inherited unchanged
        {derived, base, "extra", false}, // the second class lacks it
        {base, base, "draw", false},
        {base, derived, "size", false},  // the same inherited entry on both sides
        {derived, base, "missing", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_HVIsSelectorImplementedBySuper(c.cls, c.superclass, QString::fromLatin1(c.selector)), c.overridden)
            << c.cls.name().toStdString() << " " << c.selector;
}
