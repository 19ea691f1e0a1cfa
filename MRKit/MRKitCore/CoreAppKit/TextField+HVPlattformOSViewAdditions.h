#pragma once

#include <QString>

class QWidget;

// The text of a text field by the handheld interface's names. A text field is any widget with a
// "text" property (line edits, labels, the kit's text fields). Main thread only.
namespace HVPlattformOSViewAdditions {

// The field's string value; the empty string for a widget without text.
QString text(const QWidget *field);
void setText(QWidget *field, const QString &text);

} // namespace HVPlattformOSViewAdditions
