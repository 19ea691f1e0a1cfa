#pragma once

#include "ActivityStoreObject.h"

#include <QImage>

// A comment and picture of a diary entry. The picture is kept as PNG data, reduced to fit within
// 500 × 500 pixels.
class ASAnnotation : public ActivityStoreObject
{
public:
    static constexpr int MaximumImageSide = 500;

    // The stored picture; a null image when there is none.
    QImage image() const;
    // A null image clears the picture.
    void setImage(const QImage &image);

    void awakeFromInsert() override;
};
