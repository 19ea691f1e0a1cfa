#pragma once

#include <QString>

class QEvent;

// The application's name, and a look at its next event.
namespace MRKitAdditions {

// Always nullptr: Qt's event queue cannot be looked at without taking the event.
const QEvent *peekEvent();
// The main bundle's application name.
QString applicationName();

} // namespace MRKitAdditions
