/*
 * Shows a status text and a progress bar that the caller updates while work runs, as a modal sheet
 * or a free panel. The indicator's setters store their value and call updateIndicator, which sets
 * the bar from the whole stored state, so they can be called in any order. beginSheetForWindow and
 * orderFront return at once, and endSheet hides the window.
 */
#include "ProgressSheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

ProgressSheet::ProgressSheet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("progressSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    _statusText = new QLabel(this);
    _statusText->setObjectName(QStringLiteral("progressStatusText"));
    _statusText->setWordWrap(true);
    _statusText->setMinimumWidth(300);
    layout->addWidget(_statusText);
    _indicator = new QProgressBar(this);
    _indicator->setObjectName(QStringLiteral("progressIndicator"));
    _indicator->setTextVisible(false);
    layout->addWidget(_indicator);
    updateIndicator();
}

ProgressSheet::~ProgressSheet() = default;

QString ProgressSheet::statusText() const
{
    return _statusText->text();
}

void ProgressSheet::setStatusText(const QString &text)
{
    _statusText->setText(text);
}

void ProgressSheet::setIndeterminate(bool indeterminate)
{
    _indeterminate = indeterminate;
    updateIndicator();
}

void ProgressSheet::startAnimation()
{
    _animating = true;
    updateIndicator();
}

void ProgressSheet::stopAnimation()
{
    _animating = false;
    updateIndicator();
}

void ProgressSheet::setMaxValue(double maxValue)
{
    _maxValue = maxValue;
    updateIndicator();
}

void ProgressSheet::setDoubleValue(double value)
{
    _value = value;
    updateIndicator();
}

void ProgressSheet::updateIndicator()
{
    if (_indeterminate) {
        // Qt draws a busy bar for the empty range; a stopped indicator stands still, empty.
        if (_animating)
            _indicator->setRange(0, 0);
        else {
            _indicator->setRange(0, 1);
            _indicator->setValue(0);
        }
        return;
    }
    // The bar counts in whole steps; the values are counts of work done.
    const int maximum = int(std::lround(std::max(_maxValue, 0.0)));
    // At least 1, because a range of 0 to 0 would draw the busy bar. With a maximum of 250, a
    // value of 300 is held at 250. The range comes first, since QProgressBar ignores values
    // outside it.
    _indicator->setRange(0, std::max(maximum, 1));
    _indicator->setValue(int(std::lround(std::clamp(_value, 0.0, double(std::max(maximum, 1))))));
}

void ProgressSheet::beginSheetForWindow(QWidget *window)
{
    QWidget *top = window ? window->window() : nullptr;
    // The flags keep the sheet a window of its own; setParent without them would embed it in the
    // top window.
    if (top && parentWidget() != top)
        setParent(top, windowFlags() | Qt::Sheet | Qt::Dialog);
    setWindowModality(top ? Qt::WindowModal : Qt::ApplicationModal);
    _isSheet = true;
    adjustSize();
    show();
    raise();
}

void ProgressSheet::endSheet(int returnCode)
{
    if (!isVisible() && !_isSheet)
        return;
    _isSheet = false;
    // The code is only stored for result(): hide(), unlike done(), emits no finished signal.
    setResult(returnCode);
    hide();
    setWindowModality(Qt::NonModal);
}

void ProgressSheet::orderFront()
{
    // A window already visible, a running sheet included, keeps its modality and is only raised.
    if (!isVisible()) {
        setWindowModality(Qt::NonModal);
        adjustSize();
        show();
    }
    raise();
}

} // namespace platform
