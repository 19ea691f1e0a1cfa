#pragma once

#include "HVBackgroundView.h"

#include "Platform/AppKit/Animation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class QWidget;

// The left column of the route document's window as a stack of panes: the root pane is the
// active switch panel or editor, and editors push further panes over it (a nested route picker,
// the map settings) and pop them again. Each change of the top pane slides the new pane in, or
// the old one out, with a fade.
//
// Every pane is shown in a wrapper view of the controller's own that fills the pane container; a
// pane without a title area of its own gets a title strip across the top of its wrapper. The
// panes belong to their panels: a wrapper that goes gives its pane back to no parent.
// Main thread only.
class DocumentStackedPaneController : public QObject, public platform::AnimationDelegate
{
    Q_OBJECT

public:
    // One pane of the stack: its view, and whether it brings its own title area (switch panels
    // do); a pane element without that entry counts as having none.
    struct PaneElement
    {
        QPointer<QWidget> view;
        std::optional<bool> hasTitle;
    };

    // How a wrapper takes part in a transition.
    enum class AnimationEffect { None, FadeIn, FadeOut };

    // The height of the title strip, in points.
    static constexpr int TitleStripHeight = 26;
    // The view kit's edge bits of the title strip's border (top and bottom) and of the
    // container's (right, bottom and top).
    static constexpr unsigned TitleStripBorderEdges = 40;
    static constexpr unsigned ContainerBorderEdges = 44;
    // The platform view animation's defaults.
    static constexpr double TransitionDuration = 0.5;

    DocumentStackedPaneController();
    ~DocumentStackedPaneController() override;

    // The area of the column in which the panes are shown; set before awakeFromNib().
    HVBackgroundView *paneContainer() const { return _ibPaneContainer; }
    void setPaneContainer(HVBackgroundView *container);
    // Styles the container and makes the empty stack.
    void awakeFromNib();

    // Nothing when the view is the active pane already; otherwise the view slides in over the
    // top pane. The animated flag is not consulted: every change between panes is animated.
    virtual void pushPane(QWidget *view, bool hasTitle, bool animated);
    // The new active pane, which the old top pane slides away from; nullptr for an empty stack.
    // The root is never popped.
    virtual QWidget *popPaneAnimated(bool animated);
    // Takes the column back to the root pane in one transition.
    virtual void popToRootPaneAnimated(bool animated);
    // Empties the stack (what is shown stays until the new root has slid in over it) and pushes
    // the view as its root.
    virtual void pushRootPane(QWidget *view, bool hasTitle, bool animated);
    // Empties the stack and the container at once.
    virtual void removeAllPanes();

    std::optional<PaneElement> activePaneElement() const;
    // The top pane's view; nullptr for an empty stack.
    virtual QWidget *activePane() const;
    qsizetype paneCount() const { return _paneStack.size(); }

    // Shows the view in a wrapper of its own, with no title and no transition.
    void installPane(QWidget *view);
    void installPane(QWidget *view, bool hasTitle, AnimationEffect effect);
    // A title strip across the top of the view.
    void addTitleGradientViewToView(QWidget *view);
    // Slides from the old wrapper to the new one; the old wrapper goes when the slide ends.
    void animateFromView(QWidget *oldView, QWidget *newView, AnimationEffect effect);

    bool isAnimating() const { return _animation && _animation->isAnimating(); }
    // The running transition, for whoever needs to end it at once.
    platform::Animation *animation() const { return _animation.get(); }

    void animationDidReachProgressMark(platform::Animation &animation, float progress) override;
    void animationDidEnd(platform::Animation &animation) override;
    void animationDidStop(platform::Animation &animation) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One target of the transition: its frames, when it moves, and its fade.
    struct AnimationEntry
    {
        QPointer<QWidget> target;
        std::optional<QRect> startFrame;
        std::optional<QRect> endFrame;
        AnimationEffect effect = AnimationEffect::None;
    };

    QWidget *makeWrapper(QWidget *view, bool hasTitle);
    void layoutWrapper(QWidget *wrapper);
    // The container's wrappers, bottom first.
    QList<QWidget *> wrappers() const;
    // Takes the wrapper out of the container; its pane goes back to no parent first, so that the
    // wrapper's deletion never deletes a panel's view.
    void removeWrapper(QWidget *wrapper);
    void applyEntries(float value);
    void finishAnimation();

    QPointer<HVBackgroundView> _ibPaneContainer;
    QList<PaneElement> _paneStack;
    std::unique_ptr<platform::Animation> _animation;
    QList<AnimationEntry> _animationEntries;
};
