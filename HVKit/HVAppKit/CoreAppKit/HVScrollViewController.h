#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class HVMagnifyingScrollView;

// The magnification actions of a scroll view.
enum HVMagnifyAction : unsigned {
    HVMagnifyActionZoomIn = 0,
    HVMagnifyActionZoomOut = 1,
    HVMagnifyActionActualSize = 2,
};

// The magnification state of one scroll view: the steps a stepwise zoom moves between (whose
// first and last are the scroll view's limits), whether a magnification runs, and the start and
// end notifications of every kind of magnification. One per scroll view, kept on it.
class HVScrollViewController : public QObject
{
    Q_OBJECT

public:
    explicit HVScrollViewController(HVMagnifyingScrollView *scrollView);
    ~HVScrollViewController() override;

    // Out of line: the scroll view's header includes this one.
    HVMagnifyingScrollView *scrollView() const;

    QList<double> magnificationSteps() const { return _magnificationSteps; }
    // Smallest first. The first and last become the scroll view's minimum and maximum; no steps
    // make both 1.0.
    void setMagnificationSteps(const QList<double> &steps);

    bool isAnimating() const { return _isAnimating; }
    double targetMagnification() const { return _targetMagnification; }
    void setTargetMagnification(double magnification) { _targetMagnification = magnification; }
    double animationMagnification() const { return _animationMagnification; }
    void setAnimationMagnification(double magnification) { _animationMagnification = magnification; }
    std::function<void()> targetActionBlock() const { return _targetActionBlock; }
    void setTargetActionBlock(std::function<void()> block) { _targetActionBlock = std::move(block); }
    std::function<void()> completionBlock() const { return _completionBlock; }
    void setCompletionBlock(std::function<void()> block) { _completionBlock = std::move(block); }

    // The target while a magnification runs, otherwise the scroll view's magnification.
    double currentMagnification() const;
    // The magnification the action leads to from the current one.
    double nextMagnificationStepForAction(unsigned action) const;

    // A live magnification (a pinch, a step, a fit) starts or ends.
    void beginMagnifying();
    void endMagnifying();
    // A magnify gesture or smart magnification starts or ends.
    void beginSmartMagnifying();
    void endSmartMagnifying();
    // Starts a smart magnification that the block performs; the completion block set here ends it.
    void lifeSmartMagnify(const std::function<void()> &block);
    // Runs and clears the completion block of a smart magnification.
    void commitLifeMagnifyDidEnd();
    void resetMagnificationAnimation();

private:
    void post(const QString &name) const;

    QPointer<HVMagnifyingScrollView> _scrollView;
    QList<double> _magnificationSteps;
    bool _isAnimating = false;
    std::function<void()> _completionBlock;
    double _targetMagnification = -1.0;
    double _animationMagnification = -1.0;
    std::function<void()> _targetActionBlock;
};
