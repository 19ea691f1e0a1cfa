#pragma once

#include "MRPanelEditorController.h"

#include <QString>

// The route course import pane: routes read from a file, to be merged into the network.
class RouteCourseImportController : public MRPanelEditorController
{
public:
    enum ImportMode : unsigned long {
        FileImportMode = 1,
    };

    virtual void setDelegate(MyDocument *delegate) = 0;
    virtual void setImportContext(const QString &path) = 0;
    virtual void setImportMode(unsigned long mode) = 0;
    // Reads another file into the open pane.
    virtual void updateDataSourceWithFile(const QString &path) = 0;
};
