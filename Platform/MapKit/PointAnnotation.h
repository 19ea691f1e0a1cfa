#pragma once

#include "Platform/MapKit/Annotation.h"

namespace platform {

// An annotation that is only a coordinate with a title and a subtitle.
class PointAnnotation : public Annotation
{
public:
    PointAnnotation() = default;
    explicit PointAnnotation(LocationCoordinate2D coordinate, QString title = {}, QString subtitle = {});

    LocationCoordinate2D coordinate() const override { return _coordinate; }
    void setCoordinate(LocationCoordinate2D coordinate) override;
    QString title() const override { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QString subtitle() const override { return _subtitle; }
    void setSubtitle(const QString &subtitle) { _subtitle = subtitle; }

private:
    LocationCoordinate2D _coordinate;
    QString _title;
    QString _subtitle;
};

} // namespace platform
