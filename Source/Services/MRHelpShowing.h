#pragma once

#include <QString>

// The application delegate's help: opens an entry of the frequently asked questions by its
// anchor. The document finds it on the application's delegate; without one no help opens.
class MRHelpShowing
{
public:
    virtual ~MRHelpShowing() = default;

    virtual void showHelpForFAQAnchor(const QString &anchor) = 0;
};
