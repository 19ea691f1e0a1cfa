#pragma once

#include <QString>

// A document that shows a progress indication in its window, with a localised status text
// (a key, or a null key for none). The application controller shows it on the main window's
// document during long work at start-up.
class MRProgressIndicating
{
public:
    virtual ~MRProgressIndicating() = default;
    virtual void showProgressIndication(bool show, const QString &statusKey) = 0;
};
