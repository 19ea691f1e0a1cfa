#pragma once

#include "Services/MRDocumentServices.h"
#include "HVCircularProgressIndicator.h"
#include "HVViewControllerMRV.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <QTimer>
#include <cstdint>

class QPushButton;
class QLabel;
class QTextEdit;
class QThread;
class QTimer;

// The small overlay of the document window that shows how far the current batch of downloads
// has got: a circular indicator and one line of text. It polls the main download manager's
// pending count every 2 seconds; a batch starts when the count rises from 0, grows when more
// downloads wait than the batch holds, and ends, resetting the view, when nothing is pending.
//
// Main thread only: the timer fires on the run loop of the thread that installed the view.
class LoadProgressViewController : public HVViewControllerMRV, public MRLoadProgressViewControlling
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("LoadProgressViewCocoa");
    static inline const QString StringsTable = QStringLiteral("LoadProgressViewController");
    static constexpr int PollInterval = 2000; // milliseconds

    LoadProgressViewController();
    ~LoadProgressViewController() override;

    // A new overlay for a document. Once installed, the overlay is a widget of the host view and
    // goes with the host's window; the pointer then deletes it only while the window has not.
    static std::shared_ptr<LoadProgressViewController> create();

    void installInView(QWidget *hostView) override;
    // The document starts the overlay at 0; the polls take it from there.
    void setProgress(double progress) override;
    void remove();
    void reset();
    void cancelProgress();
    bool isCancelled() const { return _progressCancelled; }
    // Shows the step text of the properties (nothing after a cancel).
    void setNeedsDisplay();
    void updateDownloadsFromTimer(QTimer *timer);

    std::uint64_t progress() const { return _progress; }
    void setProgressCount(std::uint64_t progress) { _progress = progress; }
    std::uint64_t count() const { return _count; }
    void setCount(std::uint64_t count) { _count = count; }
    double duration() const { return _duration; }
    void setDuration(double duration) { _duration = duration; }
    const QString &text() const { return _text; }
    void setText(const QString &text) { _text = text; }
    const QString &details() const { return _details; }
    void setDetails(const QString &details) { _details = details; }

    HVCircularProgressIndicator *progressBar() const { return _ibProgressBar; }
    QLabel *textField() const { return _ibTextField; }
    QTimer *updateTimer() const { return _updateTimer; }

    bool isInitialized() const override { return _disposingState == HVDisposingStateInitialized; }
    bool isAwake() const override { return _disposingState == HVDisposingStateAwake; }
    void flush() override {}
    void dispose() override;

    // The base's table first, then "LoadProgressViewController".
    QString localizedStringForKey(const QString &key) override;

protected:
    void loadView() override;
    // The main download manager's pending downloads, a count that lags one poll behind.
    virtual std::uint64_t pendingDownloadCount() const;

private:
    QPointer<QTimer> _updateTimer;
    std::uint64_t _progress = 0;
    std::uint64_t _count = 0;
    double _duration = 0;
    QString _text;
    QString _details;
    QPointer<HVCircularProgressIndicator> _ibProgressBar;
    QPointer<QLabel> _ibTextField;
    QPointer<QPushButton> _ibCancelButton;
    QPointer<QTextEdit> _ibDetailsView;
    bool _progressCancelled = false;
};
