#pragma once

#include "GeoTreeReference.h"

#include <QString>

// The source half of a tile image cache key: one object per type text (a map server's
// identifier, or a placeholder's resource name). Keys of the geo kit compare their source by
// identity, so equal texts must give the same object: typeForIdentifier hands out one shared
// instance per text, made on first use and kept until the process ends (keys never own their
// source). Any thread may ask.
class GeoImageCacheType : public GeoTreeReferenceSource
{
public:
    // The one type object of the text; a null or empty text gives null.
    static GeoImageCacheType *typeForIdentifier(const QString &identifier);

    const QString &identifier() const { return _identifier; }
    // The identifier, as the key descriptions of the cache show it.
    QString description() const override { return _identifier; }

private:
    explicit GeoImageCacheType(const QString &identifier);

    QString _identifier;
};
