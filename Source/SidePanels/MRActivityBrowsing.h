#pragma once

#include <memory>

class ASActivity;

// The activities browser of the sources pane. The diary provides it (its browser, made by the
// side-panel factory as a side panel); the pane knows its selection only through this.
class MRActivityBrowsing
{
public:
    virtual ~MRActivityBrowsing() = default;

    virtual std::shared_ptr<ASActivity> selectedActivity() const = 0;
    virtual void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) = 0;
};
