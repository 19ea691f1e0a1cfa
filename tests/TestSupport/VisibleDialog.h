#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QString>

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

} // namespace moraveltest
