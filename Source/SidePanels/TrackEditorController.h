#pragma once

#include "HVWindowController.h"

#include <functional>
#include <memory>

// The track-point editor window: edits the track of the main document's highlighted-track
// controller. The editor itself is installed by the application as a factory; without one no
// editor opens.
class TrackEditorController : public HVWindowController
{
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<TrackEditorController>(HVWindowControllerDelegate *delegate)>;

    explicit TrackEditorController(HVWindowControllerDelegate *delegate);
    ~TrackEditorController() override;

    QString windowNibName() const override;

    // A new editor told of its closing by the delegate, its window built; nullptr without a
    // factory. The caller holds it.
    static std::unique_ptr<TrackEditorController> windowControllerWithDelegate(HVWindowControllerDelegate *delegate);
    static void setFactory(Factory factory);
};
