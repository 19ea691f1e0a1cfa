#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// File types of URLs. Linux names file types by MIME type, so the type identifiers here are
// MIME type names ("application/gpx+xml") and the shared MIME database answers every lookup;
// conformance is MIME inheritance (every text type conforms to "text/plain").

// The type of zip archives.
extern const QString TBUTTypeZipArchive;
// The type of internet-location files, which the database knows no extension for.
extern const QString TBUTTypeInternetLocation;

namespace TBFileType {

// Whether tests run (they look types up in the same database).
bool usesFileTypeMap();
// The preferred MIME type of a type (an alias gives its canonical name), or nil.
QString MIMETypeForFileType(const QString &fileType);
// The MIME types of all types of a path extension.
QStringList MIMETypesForPathExtension(const QString &pathExtension);
// All types the database knows for a path extension, best first.
QStringList UTIsForPathExtension(const QString &pathExtension);
// The preferred path extension of a type; "webloc" for internet locations; otherwise a type
// without one is reported and nil answered.
QString preferredExtensionForUTI(const QString &fileType);

// The type of the file at the URL when it can be read (an existing local file, judged by name
// and content), else the types of its path extension, else none.
QStringList conformingUTIs(const QUrl &url);
bool conformsToUTI(const QUrl &url, const QString &fileType);
bool conformsToAnyOfUTIs(const QUrl &url, const QStringList &fileTypes);
bool isEqualToUTI(const QUrl &url, const QString &fileType);

} // namespace TBFileType
