#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

namespace platform {

// A small window with a status text above a progress indicator, shown while long work runs:
// as a sheet on a window (window-modal, so the rest of the application stays usable) or as a
// free panel in front. The indicator is determinate (a value of a maximum) or indeterminate (a
// busy bar while its animation runs). The sheet never answers the user by itself: whoever
// began it ends it when the work is done.
//
// Main thread only.
class ProgressSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressSheet(QWidget *parent = nullptr);
    ~ProgressSheet() override;

    QLabel *statusTextField() const { return _statusText; }
    QProgressBar *progressIndicator() const { return _indicator; }

    QString statusText() const;
    void setStatusText(const QString &text);

    bool isIndeterminate() const { return _indeterminate; }
    void setIndeterminate(bool indeterminate);
    bool isAnimating() const { return _animating; }
    void startAnimation();
    void stopAnimation();
    double maxValue() const { return _maxValue; }
    void setMaxValue(double maxValue);
    double doubleValue() const { return _value; }
    void setDoubleValue(double value);

    // Shows the sheet window-modal on the window (application-modal without one) and returns at
    // once.
    void beginSheetForWindow(QWidget *window);
    // Hides the sheet with the return code as its result; nothing for a sheet not shown.
    void endSheet(int returnCode);
    // Shows the sheet as a free panel in front, without modality.
    void orderFront();
    bool isSheet() const { return _isSheet; }

protected:
    // Escape and the close button leave the work running: only endSheet hides the sheet.
    void reject() override {}

private:
    void updateIndicator();

    QLabel *_statusText = nullptr;
    QProgressBar *_indicator = nullptr;
    bool _indeterminate = false;
    bool _animating = false;
    bool _isSheet = false;
    double _maxValue = 1.0;
    double _value = 0.0;
};

} // namespace platform
