#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class HVViewControllerContext;
class UXDispatchingAlertView;

namespace platform {
class UndoManager;
}

// Keeps a stack of controller contexts with a parallel stack of state numbers, a table of named
// contexts, and the commit and rollback hooks. Applications specialise it (the undo manager,
// the context to push for a state); the kit's own operations of that kind are abstract.
// Main thread only.
class HVViewControllerContextCoordinator : public platform::Object, public HVDisposing
{
public:
    HVViewControllerContextCoordinator();
    ~HVViewControllerContextCoordinator() override;

    // The process-wide coordinator, made on the first call as the class that asks first.
    static std::shared_ptr<HVViewControllerContextCoordinator> sharedCoordinator()
    {
        return sharedCoordinatorOfClass<HVViewControllerContextCoordinator>();
    }
    template<typename T>
    static std::shared_ptr<HVViewControllerContextCoordinator> sharedCoordinatorOfClass()
    {
        std::call_once(sharedOnce(), [] { sharedInstance() = std::make_shared<T>(); });
        return sharedInstance();
    }

    // ---- States ----

    void pushState(qint64 state);
    // -1 for an empty stack.
    qint64 topState() const;
    // Expects more than one state; removes and answers the last one all the same.
    qint64 popState();

    // ---- Contexts ----

    // Expects a live context without a coordinator, not on the stack yet.
    void pushContext(const std::shared_ptr<HVViewControllerContext> &aContext);
    std::shared_ptr<HVViewControllerContext> topContext() const;
    // Expects more than one context; removes the top one all the same and clears its coordinator.
    std::shared_ptr<HVViewControllerContext> popContext();
    bool hasContext() const;
    std::shared_ptr<HVViewControllerContext> contextForName(const QString &aName) const;
    // Expects the name to be free; names are never removed.
    void setContextForName(const std::shared_ptr<HVViewControllerContext> &aContext, const QString &aName);
    // Pops the top context and state, runs the block, awakes the new top context with the popped
    // one and its state, then disposes the popped context.
    void popContextAndStateWithBlock(const std::function<void()> &block);

    // Abstract: report "ABSTRACT" and answer nothing.
    virtual std::shared_ptr<HVViewControllerContext> pushContextForState(qint64 state,
                                                                         const std::shared_ptr<HVViewControllerContext> &context);
    virtual platform::UndoManager *undoManager() const;

    virtual void updateForClosedContext(const std::shared_ptr<HVViewControllerContext> &context);
    virtual void performCommitContext(const std::shared_ptr<HVViewControllerContext> &context);
    virtual void performRollbackContext(const std::shared_ptr<HVViewControllerContext> &context);
    virtual void didReceiveMemoryWarning() {}

    // ---- Errors ----

    // An error of the application's domain (the last component of the main bundle's
    // identifier) with the two keys localised as description and recovery suggestion.
    platform::Error errorWithDescription(const QString &description, const QString &recoverySuggestion);
    // Shows the error in an alert; always YES.
    bool presentError(const platform::Error &error);
    // The alert presentError() shows.
    std::shared_ptr<UXDispatchingAlertView> alertViewForError(const platform::Error &error);

    // ---- Dispose protocol ----

    void flush() override {}
    // Disposes every context on the stack, bottom first, and empties both stacks and the table.
    void dispose() override;

    qsizetype stateCount() const { return _stateStack.size(); }
    qsizetype contextCount() const { return _contextsStack.size(); }

private:
    static std::once_flag &sharedOnce();
    static std::shared_ptr<HVViewControllerContextCoordinator> &sharedInstance();
    QString localize(const QString &key);

    QList<qint64> _stateStack;
    QList<std::shared_ptr<HVViewControllerContext>> _contextsStack;
    QHash<QString, std::shared_ptr<HVViewControllerContext>> _contextsDict;
};
