#pragma once

#include "Platform/AppKit/LevelIndicator.h"

// The rating control of the forms' rating rows: 0 to 5 stars, editable, drawn on a bezel of its
// own (white, with light edges) when it is bezeled and editable. Sized to fit it is 93 by 19
// points at the regular control size and never less than 18 high. Main thread only.
class HVRatingLevelIndicator : public platform::LevelIndicator
{
    Q_OBJECT

public:
    explicit HVRatingLevelIndicator(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates.
    explicit HVRatingLevelIndicator(const QRectF &frame, QWidget *parent = nullptr);
    ~HVRatingLevelIndicator() override;

    // Rating style, editable, bezeled, maximum 5.
    void initProperties();

    void setControlSize(ControlSize size) override;
    // The platform's size, then at least 18 points high.
    void sizeToFit() override;

protected:
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;
};
