#pragma once

#include "HVController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class HVViewController;
class HVViewControllerContextCoordinator;

namespace platform {
class UndoManager;
}

// The view controllers that work in one context of a group of view controllers, kept by a
// coordinator's stack or name table. Registering a controller makes this its context; the
// controller's widget stays owned by its Qt parent, so the context holds it without owning it.
// Subclasses fill the hooks. Main thread only.
class HVViewControllerContext : public HVController
{
public:
    HVViewControllerContext();
    ~HVViewControllerContext() override;

    // Expects a controller, a live context and a controller not yet registered.
    void registerViewController(HVViewController *aViewController);
    // Expects a live context and a registered controller.
    void deregisterViewController(HVViewController *aViewController);
    bool hasRegisteredViewController(HVViewController *aViewController) const;
    QList<HVViewController *> viewControllers() const;

    // A new context of the same class with the same coordinator and nothing else.
    std::shared_ptr<HVViewControllerContext> clone() const;
    // The coordinator's undo manager.
    platform::UndoManager *undoManager() const;
    virtual void didReceiveMemoryWarning();
    // Abstract: reports "ABSTRACT".
    virtual void migrateFromContext(const std::shared_ptr<HVViewControllerContext> &context, const QVariant &contextInfo);

    // Hooks for subclasses; empty here.
    virtual void performCancelFromViewController(HVViewController *viewController);
    virtual void performCommitFromViewController(HVViewController *viewController);
    virtual void willCloseViewController(HVViewController *viewController);
    // The context that was popped off the coordinator's stack and its state number.
    virtual void awakeFromContext(const std::shared_ptr<HVViewControllerContext> &context, qint64 state);
    virtual void sleepForContext(const std::shared_ptr<HVViewControllerContext> &context, qint64 state);

    // Drops the coordinator and forgets the controllers (their context link stays as it is).
    void dispose() override;

    const std::function<void()> &rollbackCleanupBlock() const { return _rollbackCleanupBlock; }
    void setRollbackCleanupBlock(std::function<void()> block) { _rollbackCleanupBlock = std::move(block); }
    // Held weakly: the coordinator holds its contexts, and a context named in its table would
    // otherwise keep both alive for good.
    std::shared_ptr<HVViewControllerContextCoordinator> contextCoordinator() const { return _contextCoordinator.lock(); }
    void setContextCoordinator(const std::shared_ptr<HVViewControllerContextCoordinator> &coordinator)
    {
        _contextCoordinator = coordinator;
    }
    quint64 state() const { return _state; }
    void setState(quint64 state) { _state = state; }
    // Kept for the application; the kit never runs it.
    const std::function<void()> &popCommitBlock() const { return _popCommitBlock; }
    void setPopCommitBlock(std::function<void()> block) { _popCommitBlock = std::move(block); }

protected:
    // A new, empty context of the receiver's class; subclasses answer their own class.
    virtual std::shared_ptr<HVViewControllerContext> makeContext() const;

private:
    QList<QPointer<HVViewController>> _viewControllers;
    std::function<void()> _rollbackCleanupBlock;
    std::weak_ptr<HVViewControllerContextCoordinator> _contextCoordinator;
    quint64 _state = 0;
    std::function<void()> _popCommitBlock;
};
