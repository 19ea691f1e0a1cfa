#pragma once

#include <QString>

class MRModelMergeController;

// Hears from a merge controller, synchronously, each time one of its long operations is about
// to process one more element; the task is that operation's selector name. The route document
// answers by handling pending user-interface events; a merge never depends on what it does.
class MRModelMergeControllerUIDelegate
{
public:
    virtual ~MRModelMergeControllerUIDelegate() = default;
    virtual void modelMergeController(MRModelMergeController *controller, const QString &processingTask) = 0;
};
