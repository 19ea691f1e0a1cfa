#pragma once

#include <QString>

class QWidget;

// The view calls that code shared with the handheld interface makes. Main thread only.
namespace HVPlattformOSViewAdditions {

// For each direct subview in order: the subview when its identifier (MRKitAdditions::identifier)
// is the string, otherwise the same search inside it; the first view found. The receiver itself
// is not compared.
QWidget *anySubviewWithIdentifier(QWidget *view, const QString &identifier);

// Nothing for a plain view; a control takes the size the style gives it (adjustSize).
void sizeToFit(QWidget *view);

} // namespace HVPlattformOSViewAdditions
