#pragma once

#include <memory>

struct MRImportResult;
class MRRouteItemBrowser;
class WorkoutCourseImportController;

// The workout import panes of the route document's window, for the imports and the document's
// developer test cases: the panes live here, above the route document's other interfaces, which
// therefore cannot name them. The route document implements it; the parts find it on the
// platform document (dynamic_cast), as they find the route document's other interfaces.
class MRDocumentWorkoutImportPanes
{
public:
    virtual ~MRDocumentWorkoutImportPanes() = default;

    // The open workout import pane; nullptr when none is open.
    virtual std::shared_ptr<MRRouteItemBrowser> activeWorkoutImportController() const = 0;
    // The workout course import pane showing what was imported; nullptr when none opened.
    virtual std::shared_ptr<WorkoutCourseImportController> showImportWorkoutCoursePaneWithImportDict(
        const MRImportResult &importDict) = 0;
    // Opens the pane as the document's workout course import pane, as an editor pane is opened
    // (the open panel asked first); false when it did not open.
    virtual bool openWorkoutCourseImportPane(const std::shared_ptr<WorkoutCourseImportController> &panel) = 0;
};
