#pragma once

#include <QString>

namespace platform {
class Error;
}

// The errors of files that cannot be imported, as the track import reports them and the
// application shows them for its own file imports. Every text argument is a key of the
// framework's strings tables; a key without an entry stands as it is.
class TNDocumentImportCoordinator
{
public:
    TNDocumentImportCoordinator() = delete;

    // The code of the platform's unknown file-read error, which every import error carries.
    static constexpr qint64 FileReadUnknownError = 256;

    // An error in the Cocoa domain naming the file, with the texts of the three keys as its
    // description, failure reason and recovery suggestion. A null key leaves its entry out.
    static platform::Error makeErrorForFile(const QString &path, const QString &descriptionKey,
                                            const QString &reasonKey, const QString &recoverySuggestionKey);
    // The same with a failure reason of two lines: what went wrong underneath ("fileContainsNoGPSData"
    // for an importer that found no GPS data, else the underlying error's description), then the
    // file's name. The underlying error itself is not attached.
    static platform::Error makeErrorForFile(const QString &path, const QString &descriptionKey,
                                            const platform::Error &underlyingError);
};

// The importers' own errors; code 1: the file holds no GPS data.
inline const QString MRDocumentImporterErrorDomain = QStringLiteral("MRDocumentImporterErrorDomain");
constexpr qint64 MRDocumentImporterNoGPSDataError = 1;
