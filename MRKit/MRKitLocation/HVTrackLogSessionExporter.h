#pragma once

#include "HVTrackLogSession.h"

#include "Platform/Foundation/Error.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

// Writes a recorded session as a GPX file that other programs read, and proposes where it goes:
// folders from the session's place name (widest part outermost) and a file named by the
// application and the session's start. The session is read on its context's queue; the file is
// written on the import coordinator's queue and the handler runs on the main queue.
class HVTrackLogSessionExporter
{
public:
    using ErrorBlock = std::function<void(const platform::Error &error)>;
    static inline const QString ErrorDomain = QStringLiteral("HVTrackLogSessionExporter");

    static std::shared_ptr<HVTrackLogSessionExporter> sharedInstance();

    // Builds the GPX document of the session's track and writes it atomically to the path,
    // making missing folders. The handler gets the error, or no error on success; it is always
    // called once when given.
    void exportSession(const HVTrackLogSessionPtr &session, const QString &path, ErrorBlock block);
    // root/<folders of the place name>/<sync identifier>.gpx; empty for a missing argument.
    QString pathWithRootPath(const QString &rootPath, const HVTrackLogSessionPtr &trackLogSession);
    // "identifier", "toponym" and "comment", each only when it has a value.
    QVariantMap trackAttributesForTrackLogSession(const HVTrackLogSessionPtr &session);
    // "<application name>_<start as yyyy-MM-dd-HHmmss>".
    QString syncIdentifierForTrackLogSession(const HVTrackLogSessionPtr &session);
    // "district, city, country" gives "country/city/district". The name comes from a place-name
    // service or a peer: parts that would climb out of the root or make odd names (empty, ".",
    // "..", control characters) are dropped, and "/" is taken out of each part.
    static QString pathFragmentForToponym(const QString &toponym);
};
