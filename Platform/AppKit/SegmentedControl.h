#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace platform {

// The platform's segmented control in its select-one mode: a row of segments, each with a label
// and a width (0: as wide as its label needs), of which at most one is selected. A click on a
// segment selects it and then sends actionTriggered(); setting the selection in code sends
// nothing. Segments are buttons side by side, reachable for tests through segmentButton().
class SegmentedControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedSegment READ selectedSegment WRITE setSelectedSegment USER true)

public:
    explicit SegmentedControl(QWidget *parent = nullptr);
    ~SegmentedControl() override;

    int segmentCount() const { return int(_segments.size()); }
    // Adds or removes segments at the end; a removed selected segment leaves none selected.
    void setSegmentCount(int count);

    QString labelForSegment(int segment) const;
    void setLabel(const QString &label, int segment);
    double widthForSegment(int segment) const;
    void setWidth(double width, int segment);

    // -1 when no segment is selected; an index out of range selects none.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    bool isSelectedForSegment(int segment) const { return segment >= 0 && segment == selectedSegment(); }

    // A disabled segment cannot be clicked; it may still be the selected one.
    bool isEnabledForSegment(int segment) const;
    void setEnabledForSegment(bool enabled, int segment);

    // The font of every segment's label.
    void setSegmentFont(const QFont &font);

    QToolButton *segmentButton(int segment) const;
    QSize sizeHint() const override;
    void sizeToFit() { resize(sizeHint()); }

signals:
    void actionTriggered();

private:
    void layoutSegments();

    QList<QToolButton *> _segments;
    QList<double> _widths;
    QButtonGroup *_group;
};

} // namespace platform
