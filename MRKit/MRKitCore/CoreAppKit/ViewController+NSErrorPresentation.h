#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace platform {
class ViewController;
}

// Lets any view controller tell the user of a problem from two localisation keys, a description
// and a recovery suggestion: the error is built from the keys' texts and shown as an alert sheet
// on the controller's outermost window, with an optional button that opens a help address and an
// optional check box with which the user silences that message for good.
//
// A silenced message is remembered in the user defaults under "NSAlert.Supression.<description
// key>.<suggestion key>" (the stored name keeps its spelling, or earlier choices would be lost),
// with the date it was silenced. Main thread only.
namespace NSErrorPresentation {

// The domain of the errors built here: the last dot-separated part of the main bundle's
// identifier (the application's name without one), worked out once per process.
QString errorDomain();

// Where a message of these keys is remembered once the user silenced it.
QString suppressionKey(const QString &descriptionKey, const QString &suggestionKey);

// Code 0; the keys localised for the controller as description and recovery suggestion.
platform::Error errorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                     const QString &suggestionKey);

// Without the check box and without a help address.
void presentErrorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                 const QString &suggestionKey);
// A message the user silenced before is not shown: three trace lines say how to bring it back.
// Otherwise the alert shows the check box when suppression is offered (ticking it and closing
// the alert stores the date under the suppression key) and, with a help address, a second button
// that opens it.
void presentErrorWithDescription(platform::ViewController *controller, const QString &descriptionKey,
                                 const QString &suggestionKey, bool showsSuppression, const QUrl &helpURL);

// Logs the error with its source position and shows it as a sheet on the controller's root
// window (application-modal without one). Always answers false: the error is not recovered.
bool presentError(platform::ViewController *controller, const platform::Error &error);

// The window of the controller's view, or the outermost window of that window's chain of parent
// windows (a sheet's document window); nullptr while the view is in no window.
QWidget *rootWindow(const platform::ViewController *controller);

} // namespace NSErrorPresentation
