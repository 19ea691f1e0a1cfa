#pragma once

#include "Services/MRDocumentServices.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// A stack of the view states of a document window (what the map shows and what is selected),
// so that the document can go back to an earlier view. The delegate makes, applies and compares
// the states; the controller only keeps them.
//
// Besides the explicit saves, the controller pushes an idle state once the window has been quiet
// for IdleDelay seconds after a change, and folds everything saved since the previous distinct
// idle state into it: the stack grows by one entry per settled view, not by one per event.
//
// Main thread only; the idle mark runs on the main task queue.
class MRSelectionHistoryController : public MRSelectionHistoryControlling,
                                     public std::enable_shared_from_this<MRSelectionHistoryController>
{
public:
    // Marks a state pushed because the window had become idle.
    static inline const QString IdleMarkKey = QStringLiteral("idleMark");
    static inline const QString IdleMarkValue = QStringLiteral("-----------------");
    static constexpr double IdleDelay = 3.0;

    // A controller with an empty stack whose first idle mark is already pending.
    static std::shared_ptr<MRSelectionHistoryController> create();
    MRSelectionHistoryController();
    ~MRSelectionHistoryController() override;

    // The delegate is not owned: the document that owns the controller is its delegate.
    std::shared_ptr<MRSelectionHistoryControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<MRSelectionHistoryControllerDelegate> &delegate) { _delegate = delegate; }

    void saveState() override;
    void restoreState() override;
    // The idle mark comes IdleDelay seconds after the last call.
    void markStateDirty();
    void processIdleMark();
    void consolidateStates();

    // An empty state is refused: a failed check that raises, nothing pushed.
    void pushState(const QVariantMap &state);
    // The newest state, removed or left on the stack; empty when there is none.
    QVariantMap popState();
    QVariantMap topState() const;
    // The newest state that has a value for the key; empty when none has.
    QVariantMap lastSateWithKey(const QString &key) const;

    // Empties the stack, drops the pending idle mark and the delegate; from then on saves,
    // restores and marks are ignored.
    void dispose() override;
    bool isDisabled() const { return _disabled; }

    // Oldest first.
    const QList<QVariantMap> &historyStack() const { return _historyStack; }

private:
    QString idleMarkSignature() const;

    QList<QVariantMap> _historyStack;
    bool _disabled = false;
    std::weak_ptr<MRSelectionHistoryControllerDelegate> _delegate;
};
