/*
 * Looks up and counts tracks in a managed object context, both while they are pending and after a
 * save. Searches are repeated from a second context on the same stack, where saved objects have to
 * come from the store. Further tests cover identifiers with equal hashes, identifiers containing
 * quotes, and changes made with undo registration switched off.
 */
#include "CoreData/CoreDataTestModel.h"
#include "OutputCapture.h"

#include "ManagedObjectContext+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

using namespace coredatatest;

namespace {

const QString trackEntity = QStringLiteral("HVTestTrack");

class ContextAdditionsTest : public ::testing::Test
{
protected:
    // A new track already carries an identifier of its own; this replaces it with one that the
    // test can search for.
    std::shared_ptr<HVTestTrack> trackWithIdentifier(const QString &identifier)
    {
        auto track = stack.insertTrack();
        stack.step([&] { track->setIdentifier(identifier); });
        return track;
    }

    Stack stack;
};

} // namespace

TEST_F(ContextAdditionsTest, AllAndCountOfAnEntity)
{
    for (int i = 0; i < 3; ++i)
        stack.insertTrack();
    ASSERT_TRUE(stack.context->save());
    // Left unsaved on purpose: the fetch and the count must both add this pending track to the
    // three saved ones and arrive at 4.
    stack.insertTrack();
    EXPECT_EQ(HVKitAdditions::allObjectsForEntity(*stack.context, trackEntity).size(), 4);
    EXPECT_EQ(HVKitAdditions::countObjectsForEntity(*stack.context, trackEntity), 4u);
    EXPECT_EQ(HVKitAdditions::countObjectsForEntity(*stack.context, QStringLiteral("HVTestLoop")), 0u);

    // An unknown entity: nothing, and the failed count is reported.
    EXPECT_TRUE(HVKitAdditions::allObjectsForEntity(*stack.context, QStringLiteral("Nowhere")).isEmpty());
    QByteArray output;
    {
        // The capture has to start before the call that reports, and its text is copied out before
        // the scope ends it.
        OutputCapture capture;
        EXPECT_EQ(HVKitAdditions::countObjectsForEntity(*stack.context, QStringLiteral("Nowhere")), 0u);
        output = capture.standardError();
    }
    EXPECT_TRUE(output.contains("#ensure failed for error == nil")) << output.constData();
}

TEST_F(ContextAdditionsTest, ObjectWithIdentifierFindsUnsavedAndSavedObjects)
{
    auto unsaved = stack.insertTrack();
    // The track has not been saved, so it has to be found among the pending insertions, and as the
    // very same object.
    EXPECT_EQ(HVKitAdditions::objectWithIdentifier(*stack.context, unsaved->identifier(), trackEntity), unsaved);
    EXPECT_EQ(HVKitAdditions::dbg_insertedObjectsWithIdentifier(*stack.context, unsaved->identifier(), trackEntity),
              platform::ManagedObjectList{unsaved});
    EXPECT_EQ(HVKitAdditions::objectWithIdentifier(*stack.context, QStringLiteral("HVTestTrack_none"), trackEntity), nullptr);

    ASSERT_TRUE(stack.context->save());
    // A fresh context does not know the track yet, so the search has to go to the store.
    auto other = stack.newContext();
    auto found = HVKitAdditions::objectWithIdentifier(*other, unsaved->identifier(), trackEntity);
    ASSERT_TRUE(found);
    // Each context has its own instance of a stored object, so the two are compared by identifier
    // and not by pointer.
    EXPECT_NE(found, unsaved);
    EXPECT_EQ(found->valueForKey(QStringLiteral("identifier")), unsaved->valueForKey(QStringLiteral("identifier")));
    EXPECT_TRUE(HVKitAdditions::dbg_objectsWithIdentifier(*other, QStringLiteral("HVTestTrack_none"), trackEntity).isEmpty());
}

// djb2 multiplies by 33 and adds the next character. After the shared prefix, "Aa" adds 65 * 33 +
// 97 = 2242 and "B@" adds 66 * 33 + 64 = 2242, so the hashes stay equal.
TEST_F(ContextAdditionsTest, HashCollisionIsNoMatch)
{
    // Both identifiers have the 31-bit djb2 hash 1568472377.
    ASSERT_EQ(HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("HVTestTrack_Aa")),
              HVAbstractManagedObject::identifierHashFromIdentifier(QStringLiteral("HVTestTrack_B@")));
    trackWithIdentifier(QStringLiteral("HVTestTrack_Aa"));
    EXPECT_TRUE(HVKitAdditions::hasObjectWithIdentifier(*stack.context, QStringLiteral("HVTestTrack_Aa"), trackEntity));
    // The hash alone would say yes here; the identifiers themselves have to be compared as well.
    EXPECT_FALSE(HVKitAdditions::hasObjectWithIdentifier(*stack.context, QStringLiteral("HVTestTrack_B@"), trackEntity));

    ASSERT_TRUE(stack.context->save());
    // The same pair is checked again from a new context, so that the search in the store is
    // covered as well as the one among pending objects.
    auto other = stack.newContext();
    EXPECT_TRUE(HVKitAdditions::hasObjectWithIdentifier(*other, QStringLiteral("HVTestTrack_Aa"), trackEntity));
    EXPECT_FALSE(HVKitAdditions::hasObjectWithIdentifier(*other, QStringLiteral("HVTestTrack_B@"), trackEntity));
}

TEST_F(ContextAdditionsTest, IdentifiersFromFilesAreValuesNotStatementText)
{
    // This track really has quotes in its identifier, so the search must find it by its exact text
    // and not just turn such input away.
    const QString quoted = QStringLiteral("HVTestTrack_a' OR '1'='1");
    trackWithIdentifier(QStringLiteral("HVTestTrack_plain"));
    auto odd = trackWithIdentifier(quoted);
    ASSERT_TRUE(stack.context->save());
    auto other = stack.newContext();
    // Pasted into the text of a statement, these would alter its meaning; the first would make a
    // condition true for all rows. As values they are identifiers that no track has.
    const QStringList probes{QStringLiteral("x' OR '1'='1"), QStringLiteral("x\" OR \"1\"=\"1"),
                             QStringLiteral("x'; DROP TABLE ZHVTESTTRACK; --")};
    for (const QString &probe : probes) {
        EXPECT_FALSE(HVKitAdditions::hasObjectWithIdentifier(*other, probe, trackEntity)) << probe.toStdString();
        EXPECT_EQ(HVKitAdditions::objectWithIdentifier(*other, probe, trackEntity), nullptr) << probe.toStdString();
    }
    auto found = HVKitAdditions::objectWithIdentifier(*other, quoted, trackEntity);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->valueForKey(QStringLiteral("identifier")).toString(), quoted);
    // Both tracks are still there after the probes.
    EXPECT_EQ(HVKitAdditions::countObjectsForEntity(*other, trackEntity), 2u);
}

TEST_F(ContextAdditionsTest, UndoRegistrationDisabledRegistersNothingAndComesBack)
{
    auto track = stack.insertTrack();
    // Clears what the insertion may have registered, so that canUndo() below speaks for the title
    // change alone.
    stack.undoManager->removeAllActions();
    stack.step([&] {
        HVKitAdditions::undoRegistrationDisabled(*stack.context, [&] {
            EXPECT_FALSE(stack.undoManager->isUndoRegistrationEnabled());
            track->setTitle(QStringLiteral("Quiet"));
        });
    });
    EXPECT_TRUE(stack.undoManager->isUndoRegistrationEnabled());
    EXPECT_FALSE(stack.undoManager->canUndo());

    // Registration comes back even when the block throws.
    EXPECT_THROW(HVKitAdditions::undoRegistrationDisabled(*stack.context,
                                                          [] { throw platform::InternalInconsistencyException("stop"); }),
                 platform::InternalInconsistencyException);
    // The exception must reach the caller, and registration must be on again by then. Otherwise
    // later edits could not be undone.
    EXPECT_TRUE(stack.undoManager->isUndoRegistrationEnabled());
}
