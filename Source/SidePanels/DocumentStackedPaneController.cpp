/*
 * Shows the top of a stack of panes inside one container and slides between panes on push and pop.
 * A shown pane sits in a wrapper widget; the wrappers among the container's children tell what is
 * on screen, while the stack tells what can be returned to. Pushing and popping change the stack
 * first and then call installPane, which wraps the pane and either swaps it in or starts
 * animateFromView. Progress marks drive applyEntries, and finishAnimation removes the replaced
 * wrapper. Panes are lent to a wrapper and detached before it is deleted.
 */
#include "DocumentStackedPaneController.h"

#include "HVBackgroundView.h"
#include "HVDebug.h"
#include "HVViewStyle.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <utility>

namespace DocumentStackedPaneControllerFile {

// Marks the wrappers the controller made, and their title strips.
const char *const WrapperProperty = "paneWrapper";
const char *const TitleStripName = "paneTitleStrip";

// Frames of a transition in steps of this many marks: smooth enough, and cheap for the column.
constexpr int ProgressMarkCount = 30;

bool isWrapper(const QObject *object)
{
    return object && object->property(WrapperProperty).toBool();
}

bool isTitleStrip(const QObject *object)
{
    return object && object->objectName() == QLatin1String(TitleStripName);
}

// A value of 0 gives from and 1 gives to; a y going from 0 to 300 is 75 at 0.25.
QRect interpolated(const QRect &from, const QRect &to, float value)
{
    const auto mix = [value](int a, int b) { return a + qRound((b - a) * double(value)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}

// The effect is created on the first frame and reused by later ones. The widget owns it, and
// finishAnimation drops it.
void setOpacity(QWidget *view, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace DocumentStackedPaneControllerFile

using namespace DocumentStackedPaneControllerFile;

DocumentStackedPaneController::DocumentStackedPaneController() = default;

DocumentStackedPaneController::~DocumentStackedPaneController()
{
    if (_animation)
        _animation->setDelegate(nullptr);
    // The panes belong to their panels, not to the column.
    if (_ibPaneContainer) {
        _ibPaneContainer->removeEventFilter(this);
        for (QWidget *wrapper : wrappers())
            removeWrapper(wrapper);
    }
}

void DocumentStackedPaneController::setPaneContainer(HVBackgroundView *container)
{
    if (_ibPaneContainer)
        _ibPaneContainer->removeEventFilter(this);
    _ibPaneContainer = container;
    // The wrappers follow the container's size in both directions.
    if (container)
        container->installEventFilter(this);
}

void DocumentStackedPaneController::awakeFromNib()
{
    _paneStack.clear();
    if (!_ibPaneContainer)
        return;
    _ibPaneContainer->setBorderWidth(1.0);
    _ibPaneContainer->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    _ibPaneContainer->setBorderEdges(ContainerBorderEdges);
    _ibPaneContainer->setBackgroundColor(QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f));
}

// ---- The stack ----

void DocumentStackedPaneController::pushPane(QWidget *view, bool hasTitle, bool)
{
    // Pushing the pane already on top is ignored, so the stack gets no duplicate and no slide
    // runs.
    if (view && view == activePane())
        return;
    _paneStack.append(PaneElement{view, hasTitle});
    installPane(view, hasTitle, AnimationEffect::FadeIn);
}

// Returns the pane that is on top afterwards, not the one taken off. The root pane stays: popping
// it reports a failed check and returns nullptr, while an empty stack returns nullptr without a
// report.
QWidget *DocumentStackedPaneController::popPaneAnimated(bool)
{
    if (_paneStack.isEmpty())
        return nullptr;
    if (_paneStack.size() <= 1) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("[_paneStack count] > 1"));
        return nullptr;
    }
    _paneStack.removeLast();
    const PaneElement element = _paneStack.last();
    installPane(element.view, element.hasTitle.value_or(false), AnimationEffect::FadeOut);
    return element.view;
}

// With panes A, B, C and D the loop drops B and C, and the pop then takes D off and slides to A.
void DocumentStackedPaneController::popToRootPaneAnimated(bool animated)
{
    if (_paneStack.size() <= 1)
        return;
    // The panes between go without a display change: one slide takes the column to the root.
    while (_paneStack.size() > 2)
        _paneStack.removeAt(1);
    popPaneAnimated(animated);
}

void DocumentStackedPaneController::pushRootPane(QWidget *view, bool hasTitle, bool animated)
{
    // Clearing first also lifts the duplicate test in pushPane, so a pane already on top is
    // installed again. The wrapper on screen is untouched and serves as the one to slide from.
    _paneStack.clear();
    pushPane(view, hasTitle, animated);
}

void DocumentStackedPaneController::removeAllPanes()
{
    _paneStack.clear();
    // Stopping comes before wrappers() is read, since the end of a slide deletes the replaced
    // wrapper and would leave a dangling pointer in the list.
    if (_animation && _animation->isAnimating())
        _animation->stopAnimation();
    if (!_ibPaneContainer)
        return;
    for (QWidget *wrapper : wrappers())
        removeWrapper(wrapper);
}

std::optional<DocumentStackedPaneController::PaneElement> DocumentStackedPaneController::activePaneElement() const
{
    if (_paneStack.isEmpty())
        return std::nullopt;
    return _paneStack.last();
}

QWidget *DocumentStackedPaneController::activePane() const
{
    return _paneStack.isEmpty() ? nullptr : _paneStack.last().view.data();
}

// ---- Wrappers ----

void DocumentStackedPaneController::installPane(QWidget *view)
{
    installPane(view, false, AnimationEffect::None);
}

void DocumentStackedPaneController::installPane(QWidget *view, bool hasTitle, AnimationEffect effect)
{
    if (!HVAssertNotNil(view) || !HVAssertNotNil(_ibPaneContainer.data()))
        return;
    const QList<QWidget *> shown = wrappers();
    QWidget *previous = shown.isEmpty() ? nullptr : shown.last();
    // Wrapping moves the pane out of a wrapper it may still be in, so removing that wrapper later
    // does not hide or detach it.
    QWidget *wrapper = makeWrapper(view, hasTitle);
    // A transition still running ends first, taking the wrapper it replaced with it.
    if (effect != AnimationEffect::None && isAnimating()) {
        _animation->stopAnimation();
        // The list is read again because the stop deleted a wrapper and previous may point to it.
        // With the surviving wrapper and the new one left, the survivor at index 0 becomes the
        // start of the next slide.
        const QList<QWidget *> left = wrappers();
        previous = left.size() > 1 ? left.at(left.size() - 2) : nullptr;
        if (previous == wrapper)
            previous = nullptr;
    }
    if (!previous) {
        wrapper->show();
    } else if (effect != AnimationEffect::None) {
        animateFromView(previous, wrapper, effect);
    } else {
        removeWrapper(previous);
        wrapper->show();
    }
}

QWidget *DocumentStackedPaneController::makeWrapper(QWidget *view, bool hasTitle)
{
    auto *wrapper = new QWidget(_ibPaneContainer);
    wrapper->setProperty(WrapperProperty, true);
    // Kept on the wrapper because layoutWrapper needs it again at later resizes.
    wrapper->setProperty("hasTitle", hasTitle);
    wrapper->setGeometry(_ibPaneContainer->rect());
    wrapper->hide();
    if (!hasTitle)
        addTitleGradientViewToView(wrapper);
    view->setParent(wrapper);
    view->show();
    layoutWrapper(wrapper);
    // The strip overlaps the pane by one point and stays on top of it.
    for (QObject *child : wrapper->children()) {
        if (isTitleStrip(child))
            static_cast<QWidget *>(child)->raise();
    }
    wrapper->installEventFilter(this);
    return wrapper;
}

// Both layouts leave the bottom row of the wrapper free. With a strip 20 high in a wrapper 200
// high, a pane under the strip starts at y 19 and is 180 high; a pane with its own title starts at
// 0 and is 199 high.
void DocumentStackedPaneController::layoutWrapper(QWidget *wrapper)
{
    const QRect bounds = wrapper->rect();
    const bool hasTitle = wrapper->property("hasTitle").toBool();
    for (QObject *child : wrapper->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (isTitleStrip(widget))
            widget->setGeometry(bounds.x(), bounds.y(), bounds.width(), TitleStripHeight);
        else if (hasTitle)
            widget->setGeometry(bounds.x(), bounds.y(), bounds.width(), bounds.height() - 1);
        else
            widget->setGeometry(bounds.x(), bounds.y() + TitleStripHeight - 1, bounds.width(),
                                bounds.height() - TitleStripHeight);
    }
}

void DocumentStackedPaneController::addTitleGradientViewToView(QWidget *view)
{
    if (!view)
        return;
    const QRect bounds = view->rect();
    auto *strip = new HVBackgroundView(QRectF(bounds.x(), bounds.y(), bounds.width(), TitleStripHeight), view);
    strip->setObjectName(QLatin1String(TitleStripName));
    strip->setGradientType(1);
    strip->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    strip->setBorderWidth(1.0);
    strip->setBorderEdges(TitleStripBorderEdges);
    strip->setGeometry(bounds.x(), bounds.y(), bounds.width(), TitleStripHeight);
    strip->show();
}

QList<QWidget *> DocumentStackedPaneController::wrappers() const
{
    QList<QWidget *> found;
    if (!_ibPaneContainer)
        return found;
    for (QObject *child : _ibPaneContainer->children()) {
        if (isWrapper(child))
            found.append(static_cast<QWidget *>(child));
    }
    return found;
}

// Detaches the panes before the wrapper is deleted, since deleting a QWidget deletes its children;
// the title strip stays inside and goes with it. A detached pane has no parent widget, so its
// panel has to keep it.
void DocumentStackedPaneController::removeWrapper(QWidget *wrapper)
{
    if (!wrapper)
        return;
    wrapper->removeEventFilter(this);
    wrapper->hide();
    const QList<QWidget *> children = wrapper->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (isTitleStrip(child))
            continue;
        child->hide();
        child->setParent(nullptr);
    }
    wrapper->setParent(nullptr);
    delete wrapper;
}

bool DocumentStackedPaneController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == _ibPaneContainer.data()) {
            // A wrapper that is sliding keeps the frames of its slide.
            if (!isAnimating()) {
                for (QWidget *wrapper : wrappers()) {
                    wrapper->setGeometry(_ibPaneContainer->rect());
                    layoutWrapper(wrapper);
                }
            }
        } else if (isWrapper(watched)) {
            layoutWrapper(static_cast<QWidget *>(watched));
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- Transitions ----

void DocumentStackedPaneController::animateFromView(QWidget *oldView, QWidget *newView, AnimationEffect effect)
{
    if (effect == AnimationEffect::None) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for effect"));
        return;
    }
    if (!HVAssertNotNil(oldView) || !HVAssertNotNil(newView))
        return;
    // Widget frames grow downwards: "below" the old pane is a larger y.
    const QRect from = oldView->geometry();
    const QRect to = newView->geometry();
    QList<AnimationEntry> entries;
    if (effect == AnimationEffect::FadeIn) {
        // The new pane rises over the resting old one: with the old one at y 0 and 300 high, it
        // starts at y 300 and ends at 0, going from transparent to opaque.
        const QRect start(from.x(), from.y() + from.height(), from.width(), from.height());
        newView->setGeometry(start);
        newView->show();
        newView->raise();
        entries = {AnimationEntry{oldView, std::nullopt, std::nullopt, AnimationEffect::None},
                   AnimationEntry{newView, start, from, AnimationEffect::FadeIn}};
    } else {
        newView->setGeometry(to);
        newView->show();
        // For a pop the new pane waits in place beneath and fades in, while the old one slides
        // down and fades out; with a height of 300 it goes from y 0 to 300.
        newView->stackUnder(oldView);
        const QRect end(from.x(), from.y() + to.height(), from.width(), from.height());
        entries = {AnimationEntry{oldView, from, end, AnimationEffect::FadeOut},
                   AnimationEntry{newView, std::nullopt, std::nullopt, AnimationEffect::FadeIn}};
    }
    // The slide it replaces ends first and takes its old wrapper away.
    if (isAnimating())
        _animation->stopAnimation();
    // Set after the stop, because finishAnimation empties the entries and destroys the animation.
    // The old wrapper has to come first, as finishAnimation removes the first entry's target.
    _animationEntries = entries;
    _animation = std::make_unique<platform::Animation>(TransitionDuration, platform::Animation::EaseInOut);
    _animation->setProgressMarks(platform::Animation::evenlySpacedProgressMarks(ProgressMarkCount));
    _animation->setDelegate(this);
    // Gives the new wrapper its starting opacity of 0 before the first mark, so it does not appear
    // at full strength for a moment.
    applyEntries(0.0f);
    _animation->startAnimation();
}

// An entry moves when it has both frames and changes opacity when it has an effect; the old pane
// under a push has neither and stays as it is.
void DocumentStackedPaneController::applyEntries(float value)
{
    for (const AnimationEntry &entry : std::as_const(_animationEntries)) {
        if (!entry.target)
            continue;
        if (entry.startFrame && entry.endFrame)
            entry.target->setGeometry(interpolated(*entry.startFrame, *entry.endFrame, value));
        if (entry.effect == AnimationEffect::FadeIn)
            setOpacity(entry.target, value);
        else if (entry.effect == AnimationEffect::FadeOut)
            setOpacity(entry.target, 1.0 - value);
    }
}

void DocumentStackedPaneController::animationDidReachProgressMark(platform::Animation &, float progress)
{
    applyEntries(progress);
}

void DocumentStackedPaneController::animationDidEnd(platform::Animation &)
{
    finishAnimation();
}

// A stopped slide is completed like one that ran out, which is what installPane and removeAllPanes
// count on.
void DocumentStackedPaneController::animationDidStop(platform::Animation &)
{
    finishAnimation();
}

void DocumentStackedPaneController::finishAnimation()
{
    // Taken out of the member first, so a second call finds no entries and removes nothing twice.
    const QList<AnimationEntry> entries = std::exchange(_animationEntries, {});
    // The animation may be the caller: it allows being destroyed from its delegate's calls.
    _animation.reset();
    for (const AnimationEntry &entry : entries) {
        if (!entry.target)
            continue;
        // Clearing the effect deletes it and lets the wrapper paint at full opacity; the end frame
        // then completes a slide stopped midway.
        entry.target->setGraphicsEffect(nullptr);
        if (entry.endFrame)
            entry.target->setGeometry(*entry.endFrame);
    }
    // The first entry's target is always the wrapper being replaced.
    if (!entries.isEmpty() && entries.first().target)
        removeWrapper(entries.first().target);
    // The wrapper left on screen fills the container again, should it have changed meanwhile.
    if (_ibPaneContainer) {
        for (QWidget *wrapper : wrappers())
            wrapper->setGeometry(_ibPaneContainer->rect());
    }
}
