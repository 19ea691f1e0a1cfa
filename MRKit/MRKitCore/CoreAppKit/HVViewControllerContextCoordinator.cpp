/*
 * Keeps a stack of contexts beside a stack of state numbers, and a table of named contexts outside
 * both. The stacks are pushed separately but popContextAndStateWithBlock() takes one entry from
 * each, so pushContext() and pushState() belong in pairs. The coordinator owns its contexts and
 * they point back weakly; pushing or naming one therefore needs a coordinator held by a
 * shared_ptr. Many failed checks are reported without ending the call, so a report does not mean
 * that nothing was done. The error methods build localised errors and turn them into alerts.
 */
#include "HVViewControllerContextCoordinator.h"

#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVViewControllerContext.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"

#include <QStringList>
#include <QThread>

namespace HVViewControllerContextCoordinatorChecks {

// Reports a stack that holds no more than `least` entries, in the words of the stack's name.
bool ensureCountGreater(const char *stackName, qsizetype count, long long least, const hvdebug::CheckSite &site)
{
    // The comparison is strict: with a least of 1, a count of 2 passes and a count of 1 is
    // reported.
    if (count > least)
        return true;
    return hvdebug::fail(site, hvdebug::comparisonText(stackName, ">", QByteArray::number(least).constData(), count, least));
}

} // namespace HVViewControllerContextCoordinatorChecks

using HVViewControllerContextCoordinatorChecks::ensureCountGreater;

HVViewControllerContextCoordinator::HVViewControllerContextCoordinator()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

HVViewControllerContextCoordinator::~HVViewControllerContextCoordinator()
{
    dispose();
}

std::once_flag &HVViewControllerContextCoordinator::sharedOnce()
{
    static std::once_flag once;
    return once;
}

std::shared_ptr<HVViewControllerContextCoordinator> &HVViewControllerContextCoordinator::sharedInstance()
{
    // Empty until someone fills it through the returned reference; sharedOnce() supplies the flag
    // for doing that once. As function-local statics, both are built at first use, whatever the
    // order in which source files are initialised.
    static std::shared_ptr<HVViewControllerContextCoordinator> instance;
    return instance;
}

void HVViewControllerContextCoordinator::pushState(qint64 state)
{
    _stateStack.append(state);
    HVEnsure(!(isDisposed()));
}

qint64 HVViewControllerContextCoordinator::topState() const
{
    // An empty stack answers -1, so a pushed state of -1 cannot be told from no state at all.
    if (_stateStack.isEmpty())
        return -1;
    // Reading narrows to 32 bits although the stack stores 64, so states must fit a qint32:
    // 4294967297 pushed would read back as 1.
    return qint32(_stateStack.last());
}

qint64 HVViewControllerContextCoordinator::popState()
{
    // Expects an entry to remain after the pop. Taking the last one is reported but still done;
    // just an empty stack leaves with -1.
    ensureCountGreater("[_stateStack count]", _stateStack.count(), 1, HV_CHECK_SITE(false));
    if (_stateStack.isEmpty())
        return -1;
    return qint32(_stateStack.takeLast());
}

void HVViewControllerContextCoordinator::pushContext(const std::shared_ptr<HVViewControllerContext> &aContext)
{
    if (!HVEnsureNotNil(aContext))
        return;
    // popContext() clears this link, so a popped context can be pushed again without a report,
    // provided it has not been disposed.
    if (aContext->contextCoordinator())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for aContext.contextCoordinator == nil");
    if (_contextsStack.contains(aContext)) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([_contextsStack containsObject:aContext])");
        // Twice on the stack would pop it twice.
        return;
    }
    HVEnsure(!(isDisposed()));
    HVEnsure(!(aContext->isDisposed()));
    _contextsStack.append(aContext);
    aContext->setContextCoordinator(std::static_pointer_cast<HVViewControllerContextCoordinator>(shared_from_this()));
}

std::shared_ptr<HVViewControllerContext> HVViewControllerContextCoordinator::topContext() const
{
    // Reports an empty stack; hasContext() asks the same question silently.
    if (!ensureCountGreater("[_contextsStack count]", _contextsStack.count(), 0, HV_CHECK_SITE(false)))
        return nullptr;
    HVEnsure(!(isDisposed()));
    const std::shared_ptr<HVViewControllerContext> context = _contextsStack.last();
    if (context->contextCoordinator().get() != this)
        hvdebug::fail(HV_CHECK_SITE(false), "context.contextCoordinator == self");
    if (context->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(context.isDisposed)");
    return context;
}

std::shared_ptr<HVViewControllerContext> HVViewControllerContextCoordinator::popContext()
{
    ensureCountGreater("[_contextsStack count]", _contextsStack.count(), 1, HV_CHECK_SITE(false));
    HVEnsure(!(isDisposed()));
    if (_contextsStack.isEmpty())
        return nullptr;
    // The strong reference moves from the stack to the caller, who also takes over disposal: the
    // context comes back live, with its coordinator link cleared below.
    std::shared_ptr<HVViewControllerContext> context = _contextsStack.takeLast();
    if (!context->contextCoordinator())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for context.contextCoordinator != nil");
    context->setContextCoordinator(nullptr);
    if (context->isDisposed())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(context.isDisposed)");
    return context;
}

bool HVViewControllerContextCoordinator::hasContext() const
{
    return !_contextsStack.isEmpty() && !isDisposed();
}

std::shared_ptr<HVViewControllerContext> HVViewControllerContextCoordinator::contextForName(const QString &aName) const
{
    // An unknown name gives null without a report. A context that fails the checks below is
    // reported and still returned.
    const std::shared_ptr<HVViewControllerContext> context = _contextsDict.value(aName);
    if (context) {
        if (!context->contextCoordinator())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for context.contextCoordinator != nil");
        if (context->isDisposed())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(context.isDisposed)");
    }
    return context;
}

void HVViewControllerContextCoordinator::setContextForName(const std::shared_ptr<HVViewControllerContext> &aContext,
                                                           const QString &aName)
{
    if (!HVEnsureNotNil(aContext))
        return;
    if (_contextsDict.contains(aName)) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [_contextsDict objectForKey:aName] == nil");
        // Replacing would drop a named context that someone still works in.
        return;
    }
    HVEnsure(!(aContext->isDisposed()));
    // Unlike pushContext(), this accepts a context that already has a coordinator and replaces the
    // link.
    aContext->setContextCoordinator(std::static_pointer_cast<HVViewControllerContextCoordinator>(shared_from_this()));
    _contextsDict.insert(aName, aContext);
}

void HVViewControllerContextCoordinator::popContextAndStateWithBlock(const std::function<void()> &block)
{
    // Read before the pop, so it is the number of the context being left. With contexts A, B and
    // states 1, 2, the block runs with A and 1 on top, then A is awakened with B and 2, and B is
    // disposed last.
    const qint64 state = topState();
    if (_contextsStack.isEmpty()) {
        ensureCountGreater("[_contextsStack count]", _contextsStack.count(), 0, HV_CHECK_SITE(false));
        return;
    }
    // This reference keeps the popped context alive through the block and the awakening. Its
    // coordinator link is already cleared by then, so its undoManager() answers null.
    const std::shared_ptr<HVViewControllerContext> popped = _contextsStack.last();
    popContext();
    popState();
    if (block)
        block();
    // Tested again because the context popped may have been the last, and the block may have
    // changed the stack.
    if (!_contextsStack.isEmpty())
        _contextsStack.last()->awakeFromContext(popped, state);
    // Comes after awakeFromContext(), so the context below can still take over data from the
    // popped one.
    popped->dispose();
}

std::shared_ptr<HVViewControllerContext>
HVViewControllerContextCoordinator::pushContextForState(qint64, const std::shared_ptr<HVViewControllerContext> &)
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return nullptr;
}

platform::UndoManager *HVViewControllerContextCoordinator::undoManager() const
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return nullptr;
}

void HVViewControllerContextCoordinator::updateForClosedContext(const std::shared_ptr<HVViewControllerContext> &)
{
}

void HVViewControllerContextCoordinator::performCommitContext(const std::shared_ptr<HVViewControllerContext> &context)
{
    updateForClosedContext(context);
}

void HVViewControllerContextCoordinator::performRollbackContext(const std::shared_ptr<HVViewControllerContext> &context)
{
    updateForClosedContext(context);
    if (context && context->rollbackCleanupBlock()) {
        // A copy, so that a cleanup which replaces or clears the context's block does not destroy
        // the function while it runs. It comes after updateForClosedContext().
        const std::function<void()> cleanup = context->rollbackCleanupBlock();
        cleanup();
    }
}

// The typed null pointer selects the overload that takes a delegate.
QString HVViewControllerContextCoordinator::localize(const QString &key)
{
    // The coordinator knows no keys of its own: the main bundle's table answers.
    return HVStringLocalizer::localize(key, static_cast<HVStringLocalizerDelegate *>(nullptr));
}

platform::Error HVViewControllerContextCoordinator::errorWithDescription(const QString &description,
                                                                         const QString &recoverySuggestion)
{
    // Worked out once, from the last part of the bundle identifier: "com.example.editor" gives
    // "editor", and an identifier without dots is used whole. split() returns at least one entry
    // even for an empty text, so last() is valid.
    static const QString domain = [] {
        const QString identifier = platform::Bundle::main().bundleIdentifier();
        return identifier.split(QLatin1Char('.')).last();
    }();
    QVariantMap userInfo;
    // Both arguments are taken as localisation keys, and the error carries the translated texts.
    userInfo.insert(platform::Error::LocalizedDescriptionKey, localize(description));
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey, localize(recoverySuggestion));
    return platform::Error(domain, 0, userInfo);
}

std::shared_ptr<UXDispatchingAlertView> HVViewControllerContextCoordinator::alertViewForError(const platform::Error &error)
{
    const QVariantMap &userInfo = error.userInfo();
    // The failure reason wins over the description as the title. An error from
    // errorWithDescription() carries no reason, so its description becomes the title and its
    // suggestion the message.
    QString title = error.userInfo().value(platform::Error::LocalizedFailureReasonKey).toString();
    if (title.isEmpty())
        title = userInfo.value(platform::Error::LocalizedDescriptionKey).toString();
    QString message = error.userInfo().value(platform::Error::LocalizedRecoverySuggestionKey).toString();

    // With neither text to show, the title becomes a general one and the message is rebuilt from
    // description, suggestion and a dump of the whole user info, parted by blank lines.
    if (title.isEmpty()) {
        title = localize(QStringLiteral("errorOccured"));
        QStringList texts;
        const QVariant description = userInfo.value(platform::Error::LocalizedDescriptionKey);
        if (description.isValid() && !platform::isNull(description))
            texts.append(description.toString());
        const QVariant suggestion = userInfo.value(platform::Error::LocalizedRecoverySuggestionKey);
        if (suggestion.isValid() && !platform::isNull(suggestion))
            texts.append(suggestion.toString());
        QStringList entries;
        // The map iterates in key order, so the dump is stable. Both texts go into a single arg()
        // call, so a "%2" inside a key is not replaced by the value.
        for (auto it = userInfo.constBegin(); it != userInfo.constEnd(); ++it)
            entries.append(QStringLiteral("    %1 = %2;").arg(it.key(), hvdebug::describeValue(it.value())));
        texts.append(QStringLiteral("{\n%1\n}").arg(entries.join(QLatin1Char('\n'))));
        message = texts.join(QStringLiteral("\n\n"));
    }

    auto alert = UXDispatchingAlertView::alertViewWithTitle(title, message);
    alert->addDefaultButtonWithTitle(localize(QStringLiteral("OK")));
    return alert;
}

bool HVViewControllerContextCoordinator::presentError(const platform::Error &error)
{
    alertViewForError(error)->show();
    // The answer is fixed and says nothing about what the user chose.
    return true;
}

void HVViewControllerContextCoordinator::dispose()
{
    // Bottom first, so each context goes before those that were pushed on top of it.
    const QList<std::shared_ptr<HVViewControllerContext>> contexts = _contextsStack;
    // The copy holds a reference to each context, so a dispose() override that changes the stack
    // neither upsets the loop nor frees a context in the middle of its clean-up. When this runs
    // from the destructor the weak links have already expired, so such overrides must accept a
    // null coordinator.
    for (const auto &context : contexts)
        context->dispose();
    _contextsStack.clear();
    _stateStack.clear();
    // Named contexts belong to whoever named them: they are forgotten, not disposed.
    _contextsDict.clear();
    // Set after the contexts are disposed, so the checks for a live coordinator still pass during
    // their clean-up. A repeated call finds the stacks empty but goes through this step and the
    // handler again.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
}
