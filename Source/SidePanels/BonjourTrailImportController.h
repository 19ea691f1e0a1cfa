#pragma once

#include "Workouts/WorkoutCourseImportController.h"

// The workout course import pane fed over the local network by the mobile trail recorder.
class BonjourTrailImportController : public WorkoutCourseImportController
{
public:
    virtual void setDocument(MyDocument *document) = 0;
    // Starts listening for the phone.
    virtual void startEditing() = 0;
};
