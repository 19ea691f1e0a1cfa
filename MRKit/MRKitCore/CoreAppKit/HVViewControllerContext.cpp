/*
 * Links a group of view controllers to the coordinator they share. Registering makes a two-way
 * link: the context notes the controller weakly, while the controller holds the context strongly
 * and so keeps it alive. The coordinator is held weakly too, so undoManager() and
 * didReceiveMemoryWarning(), which forward to it, must cope with its absence.
 */
#include "HVViewControllerContext.h"

#include "HVDebug.h"
#include "HVViewController.h"
#include "HVViewControllerContextCoordinator.h"

HVViewControllerContext::HVViewControllerContext() = default;

HVViewControllerContext::~HVViewControllerContext()
{
    dispose();
}

void HVViewControllerContext::registerViewController(HVViewController *aViewController)
{
    if (!HVEnsureNotNil(aViewController))
        return;
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self isDisposed])");
    if (hasRegisteredViewController(aViewController)) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([_viewControllers containsObject:aViewController])");
        // A set keeps one entry.
        return;
    }
    _viewControllers.append(aViewController);
    // shared_from_this() needs a context already owned by a shared_ptr, so a controller cannot be
    // registered from a context's constructor.
    aViewController->setControllerContext(std::static_pointer_cast<HVViewControllerContext>(shared_from_this()));
}

void HVViewControllerContext::deregisterViewController(HVViewController *aViewController)
{
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self isDisposed])");
    if (!aViewController || !_viewControllers.contains(QPointer<HVViewController>(aViewController))) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [_viewControllers containsObject:aViewController]");
        return;
    }
    _viewControllers.removeAll(QPointer<HVViewController>(aViewController));
    // Comes last because the controller's link may be the final strong reference to this context.
    aViewController->setControllerContext(nullptr);
}

bool HVViewControllerContext::hasRegisteredViewController(HVViewController *aViewController) const
{
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self isDisposed])");
    // The null test matters: entries of destroyed controllers have turned null, and a null
    // argument would match one of them.
    return aViewController && _viewControllers.contains(QPointer<HVViewController>(aViewController));
}

QList<HVViewController *> HVViewControllerContext::viewControllers() const
{
    QList<HVViewController *> controllers;
    // Destroyed controllers are skipped but their entries remain. With three registered and one
    // deleted since, the result has two while the list still has three.
    for (const QPointer<HVViewController> &controller : _viewControllers) {
        if (controller)
            controllers.append(controller);
    }
    return controllers;
}

std::shared_ptr<HVViewControllerContext> HVViewControllerContext::makeContext() const
{
    return std::make_shared<HVViewControllerContext>();
}

std::shared_ptr<HVViewControllerContext> HVViewControllerContext::clone() const
{
    const auto coordinator = contextCoordinator();
    if (!coordinator)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.contextCoordinator != nil");
    if (isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self isDisposed])");
    auto context = makeContext();
    // The clone knows the coordinator but is neither on its stack nor in its name table.
    context->setContextCoordinator(coordinator);
    return context;
}

platform::UndoManager *HVViewControllerContext::undoManager() const
{
    const auto coordinator = contextCoordinator();
    // Null once the coordinator is gone or the context has been popped, as popping clears the
    // link.
    return coordinator ? coordinator->undoManager() : nullptr;
}

void HVViewControllerContext::didReceiveMemoryWarning()
{
    if (const auto coordinator = contextCoordinator())
        coordinator->didReceiveMemoryWarning();
}

void HVViewControllerContext::migrateFromContext(const std::shared_ptr<HVViewControllerContext> &, const QVariant &)
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
}

void HVViewControllerContext::performCancelFromViewController(HVViewController *)
{
}

void HVViewControllerContext::performCommitFromViewController(HVViewController *)
{
}

void HVViewControllerContext::willCloseViewController(HVViewController *)
{
}

void HVViewControllerContext::awakeFromContext(const std::shared_ptr<HVViewControllerContext> &, qint64)
{
}

void HVViewControllerContext::sleepForContext(const std::shared_ptr<HVViewControllerContext> &, qint64)
{
}

void HVViewControllerContext::dispose()
{
    // Controllers still registered keep their strong link, so the context may live on disposed,
    // without a coordinator. The destructor comes through here again, when both members may
    // already be empty.
    _contextCoordinator.reset();
    _viewControllers.clear();
    HVController::dispose();
}
