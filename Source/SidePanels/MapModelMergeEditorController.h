#pragma once

#include <memory>

class MRSection;

// The tracks editor of the sources pane, which merges recorded tracks into the network's
// sections.
class MapModelMergeEditorController
{
public:
    virtual ~MapModelMergeEditorController() = default;

    // The one selected section; nullptr when none or several are selected.
    virtual std::shared_ptr<MRSection> selectedSection() const = 0;
};
