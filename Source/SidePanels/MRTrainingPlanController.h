#pragma once

#include <memory>

class QObject;

// The training-plan window, shared by all documents.
class MRTrainingPlanController
{
public:
    virtual ~MRTrainingPlanController() = default;

    // The shared training-plan window; nullptr until the application sets one.
    static std::shared_ptr<MRTrainingPlanController> sharedInstance();
    static void setSharedInstance(const std::shared_ptr<MRTrainingPlanController> &controller);

    // Brings the window to front, making it first when needed.
    virtual void orderWindowFront(QObject *sender) = 0;
};
