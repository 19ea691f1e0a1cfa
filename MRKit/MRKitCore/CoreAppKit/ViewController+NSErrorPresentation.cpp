/*
 * Turns pairs of localisation keys, or ready errors, into alert sheets. Presenting by keys first
 * asks the user defaults whether that pair was silenced, then builds the error, finds the
 * outermost window through rootWindow and hands both to the alert. The alert's completion block
 * writes the suppression key that the next call reads. presentError skips that check and logs the
 * error before showing it.
 */
#include "ViewController+NSErrorPresentation.h"

#include "Application+UXKit.h"
#include "HVStringLocalizer.h"
#include "HVStringLocalizerDelegate.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"

#include <QCoreApplication>
#include <QWidget>

namespace NSErrorPresentationFile {

const QString SuppressionKeyPrefix = QStringLiteral("NSAlert.Supression");

QString localizedForController(platform::ViewController *controller, const QString &key)
{
    // Kit controllers look their keys up themselves; others use the main bundle's tables.
    return HVStringLocalizer::localize(key, dynamic_cast<HVStringLocalizerDelegate *>(controller));
}

QString bundleIdentifier()
{
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    return identifier.isEmpty() ? QCoreApplication::applicationName() : identifier;
}

QString addressText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

} // namespace NSErrorPresentationFile

using namespace NSErrorPresentationFile;

namespace NSErrorPresentation {

QString errorDomain()
{
    // An identifier without a dot stands whole: "a.b.Editor" gives "Editor", and "Editor" stays as
    // it is. split keeps empty parts, so there is at least one and last() is valid.
    static const QString domain = bundleIdentifier().split(QLatin1Char('.')).last();
    return domain;
}

QString suppressionKey(const QString &descriptionKey, const QString &suggestionKey)
{
    // Built from the keys, not their translations, so the choice holds when the language changes:
    // "title_" and "hint_" give "NSAlert.Supression.title_.hint_".
    return QStringLiteral("%1.%2").arg(QStringLiteral("%1.%2").arg(SuppressionKeyPrefix, descriptionKey), suggestionKey);
}

platform::Error errorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                     const QString &suggestionKey)
{
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey, localizedForController(controller, descriptionKey));
    userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey, localizedForController(controller, suggestionKey));
    return platform::Error(errorDomain(), 0, userInfo);
}

void presentErrorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                 const QString &suggestionKey)
{
    presentErrorWithDescription(controller, descriptionKey, suggestionKey, false, QUrl());
}

void presentErrorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                 const QString &suggestionKey, bool showsSuppression, const QUrl &helpURL)
{
    const QString key = suppressionKey(descriptionKey, suggestionKey);
    const std::shared_ptr<HVUserDefaults> &defaults = HVUserDefaults::standardUserDefaults();
    // Any stored value silences the message; the date itself is not read. A call that offers no
    // check box shows the alert even for a silenced pair.
    if (showsSuppression && defaults->objectForKey(key).isValid()) {
        // Silenced by the user: the log tells how to bring the message back.
        HVTrace(QStringLiteral("defaults delete %1 \"%2\"").arg(bundleIdentifier(), key));
        HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("errorKey"), addressText(&descriptionKey), descriptionKey));
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("suggestionKey"), addressText(&suggestionKey), suggestionKey));
        return;
    }

    auto alert = UXDispatchingAlertView::alertViewWithError(errorWithDescription(controller, descriptionKey, suggestionKey));
    alert->setShowsSuppressionButton(showsSuppression);
    // The shorter overload passes an empty QUrl, which stops here, so no second button appears.
    if (helpURL.isValid() && !helpURL.isEmpty()) {
        alert->addAlternateButtonWithTitle(localizedForController(controller, QStringLiteral("learnMore_")),
                                           [helpURL] { UXKitApplication::openURL(helpURL); });
    }
    // The alert owns its completion block: it refers back to the alert weakly.
    std::weak_ptr<UXDispatchingAlertView> weakAlert = alert;
    // The key is captured by value because the block may outlive this call's locals. If the alert
    // is gone by then, nothing is stored.
    alert->showModalForWindow(rootWindow(controller), [weakAlert, key] {
        auto shown = weakAlert.lock();
        if (shown && shown->suppressionButtonState())
            HVUserDefaults::standardUserDefaults()->setObject(platform::Date::now().toDateTime(), key);
    });
}

bool presentError(platform::ViewController *controller, const platform::Error &error)
{
    HVLogError(error);
    UXDispatchingAlertView::alertViewWithError(error)->showModalForWindow(rootWindow(controller));
    return false;
}

QWidget *rootWindow(const platform::ViewController *controller)
{
    if (!controller)
        return nullptr;
    // view() is asked only once the view is loaded; before that the controller, itself a QWidget,
    // stands in. The const_cast is there because view() is not const.
    const QWidget *view = controller->isViewLoaded() ? const_cast<platform::ViewController *>(controller)->view()
                                                     : static_cast<const QWidget *>(controller);
    if (!view || !platform::ViewController::viewHasWindow(view))
        return nullptr;
    // window() returns the widget itself when nothing is above it, hence the comparison with both
    // the view and the controller below.
    QWidget *window = view->window();
    // A controller that holds its view but sits in no window has none to show a sheet on.
    if ((window == controller || window == view) && !window->isVisible())
        return nullptr;
    // Climbs from a sheet to the window it belongs to: for a sheet parented to document window D
    // the first pass gives D, which has no parent, and the loop ends.
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace NSErrorPresentation
