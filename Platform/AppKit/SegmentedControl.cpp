/*
 * Builds a row of checkable tool buttons held in an exclusive button group. A segment's index is
 * at once its place in _segments and _widths and its id in the group, so the group alone records
 * the selection. Changes to the count, a label, a width or the font end in layoutSegments(), which
 * places the buttons by the same width rule that sizeHint() adds up.
 */
#include "Platform/AppKit/SegmentedControl.h"

#include <QButtonGroup>
#include <QToolButton>

#include <cmath>

namespace platform {

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
{
    _group->setExclusive(true);
    // buttonClicked comes from clicks and not from setChecked(), so setSelectedSegment() sends no
    // action. By the time it arrives the group already reports the new selection.
    connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *) { emit actionTriggered(); });
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::setSegmentCount(int count)
{
    count = std::max(0, count);
    while (segmentCount() < count) {
        auto *button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::TabFocus);
        button->show();
        // The id is read before the append, so it equals the new index: the first button gets 0,
        // the next 1. selectedSegment() depends on this match.
        _group->addButton(button, segmentCount());
        _segments.append(button);
        _widths.append(0.0);
    }
    // Segments leave from the end, so the ids of those that stay still equal their indexes.
    while (segmentCount() > count) {
        QToolButton *button = _segments.takeLast();
        _widths.removeLast();
        _group->removeButton(button);
        delete button;
    }
    layoutSegments();
}

QString SegmentedControl::labelForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? _segments.at(segment)->text() : QString();
}

void SegmentedControl::setLabel(const QString &label, int segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    _segments.at(segment)->setText(label);
    layoutSegments();
}

double SegmentedControl::widthForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? _widths.at(segment) : 0.0;
}

void SegmentedControl::setWidth(double width, int segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    // A negative width becomes 0, which hands the segment back to its button's own size hint.
    _widths[segment] = std::max(0.0, width);
    layoutSegments();
}

int SegmentedControl::selectedSegment() const
{
    return _group->checkedId();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    if (segment >= 0 && segment < segmentCount()) {
        _segments.at(segment)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: let go of it to select none.
    if (QAbstractButton *checked = _group->checkedButton()) {
        _group->setExclusive(false);
        checked->setChecked(false);
        _group->setExclusive(true);
    }
}

bool SegmentedControl::isEnabledForSegment(int segment) const
{
    // The segment's own setting, whether or not the whole control is enabled.
    return segment >= 0 && segment < segmentCount() && !_segments.at(segment)->testAttribute(Qt::WA_ForceDisabled);
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment)
{
    // setEnabled(false) also sets WA_ForceDisabled, the attribute isEnabledForSegment() reads.
    if (segment >= 0 && segment < segmentCount())
        _segments.at(segment)->setEnabled(enabled);
}

void SegmentedControl::setSegmentFont(const QFont &font)
{
    setFont(font);
    for (QToolButton *button : std::as_const(_segments))
        button->setFont(font);
    layoutSegments();
}

QToolButton *SegmentedControl::segmentButton(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? _segments.at(segment) : nullptr;
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (int i = 0; i < segmentCount(); ++i) {
        const QSize hint = _segments.at(i)->sizeHint();
        // A set width is rounded to whole pixels: widths of 40.4 and 0, the second with a button
        // hint of 55, add up to 40 + 55 = 95.
        width += _widths.at(i) > 0 ? int(std::lround(_widths.at(i))) : hint.width();
        height = std::max(height, hint.height());
    }
    return {width, height};
}

void SegmentedControl::layoutSegments()
{
    int x = 0;
    const int height = sizeHint().height();
    for (int i = 0; i < segmentCount(); ++i) {
        QToolButton *button = _segments.at(i);
        const int width = _widths.at(i) > 0 ? int(std::lround(_widths.at(i))) : button->sizeHint().width();
        button->setGeometry(x, 0, width, height);
        x += width;
    }
    // The size hint may have changed, so a surrounding layout is told to ask for it again.
    updateGeometry();
}

} // namespace platform
