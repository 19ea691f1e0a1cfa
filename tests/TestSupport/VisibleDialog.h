#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QString>

#include "TestSupport.h"

namespace moraveltest {

// The shown dialog one of whose labels contains the text; nullptr when none is shown. Tests find
// their own alert by what it says: other tests' alerts may come and go meanwhile.
inline QDialog *visibleDialogShowing(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().contains(text))
                return dialog;
    }
    return nullptr;
}

// Waits for the dialog that says the text (an alert shows itself a moment after its cause) and
// closes it as Escape would, so that it stands in no later test's way. Answers whether it came.
inline bool dismissDialogShowing(const QString &text)
{
    QDialog *dialog = nullptr;
    const bool shown = runMainLoopUntil([&] { return (dialog = visibleDialogShowing(text)) != nullptr; });
    if (dialog)
        dialog->reject();
    return shown;
}

} // namespace moraveltest
