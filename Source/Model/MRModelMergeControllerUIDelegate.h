#pragma once

#include <QString>

class MRModelMergeController;

// Hears from a merge controller, synchronously, each time one of its long operations is about
// to process one more element; the task is that operation's selector name. A merge never depends
// on what the delegate does, but it holds the document's model controller and its merge mapping
// across the call, so the delegate must not let anything change the network or end the document.
//
// The route document keeps the program responsive by handling pending events here, and it
// handles only events that are not user input: it dispatches them with
// QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents), which leaves key presses,
// mouse clicks and the like from the window system queued until the merge is over. So no menu
// command, shortcut or click can close the document or edit the network under the merge, while
// timers, queued calls and repaints still run. Qt's flag holds back only input that comes from
// the window system: an implementer that may see input events posted by the program itself
// holds those back as well until the merge ends.
class MRModelMergeControllerUIDelegate
{
public:
    virtual ~MRModelMergeControllerUIDelegate() = default;
    virtual void modelMergeController(MRModelMergeController *controller, const QString &processingTask) = 0;
};
