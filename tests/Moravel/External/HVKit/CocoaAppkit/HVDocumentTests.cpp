/*
 * Checks that a document looks up localized text by way of its window's name, and that dispose()
 * takes back the undo actions and notification observers registered under the document's address.
 */
#include "External/HVKit/CocoaAppkit/CocoaAppkitTestBundle.h"
#include "HVDocument.h"

#include "Platform/Foundation/NotificationCenter.h"

namespace {

class WindowDocument : public HVDocument
{
public:
    QString windowNibName() const override { return QStringLiteral("Window"); }
};

class HVDocumentTest : public CocoaAppkitTestBundle
{
};

TEST_F(HVDocumentTest, LooksUpItsKeysInItsWindowsTable)
{
    WindowDocument document;
    EXPECT_TRUE(document.isInitialized());
    EXPECT_EQ(document.localizedStringForKey(QStringLiteral("Name")), QStringLiteral("Nom"));
    HVDocument plain;
    EXPECT_EQ(plain.localizedStringForKey(QStringLiteral("Failed")), QStringLiteral("It failed"));
}

TEST_F(HVDocumentTest, DisposeGivesUpItsUndoActionsAndRegistrations)
{
    auto document = std::make_shared<WindowDocument>();
    // Registrations are matched by address. The cast to HVDocument comes first because a base
    // object can lie at another address than the whole object, and the clean-up in the base class
    // knows only its own.
    const auto identity = static_cast<const void *>(static_cast<HVDocument *>(document.get()));
    platform::UndoManager *undoManager = document->undoManager();
    undoManager->setGroupsByEvent(false);
    bool undone = false;
    undoManager->beginUndoGrouping();
    undoManager->registerUndo(identity, [&undone] { undone = true; });
    undoManager->endUndoGrouping();
    int heard = 0;
    platform::NotificationCenter::defaultCenter().addObserver(identity, QStringLiteral("HVDocumentTestPing"), nullptr,
                                                              [&heard](const platform::Notification &) { ++heard; });

    document->dispose();
    EXPECT_TRUE(document->isDisposed());
    // Undoing is tried if anything is left, so that a surviving action would give itself away by
    // setting the flag.
    if (undoManager->canUndo())
        undoManager->undo();
    EXPECT_FALSE(undone);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("HVDocumentTestPing"));
    EXPECT_EQ(heard, 0);
    // No guard: a second dispose repeats the clean-up harmlessly.
    document->dispose();
    EXPECT_TRUE(document->isDisposed());
}

} // namespace
