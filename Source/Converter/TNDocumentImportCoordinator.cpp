/*
 * Builds the platform error that stands for a file that could not be imported. Both overloads fill
 * a user-info map through insertText, which drops null texts, and return it under one fixed domain
 * and code, so callers can tell the cases apart only by the entries. They differ in the failure
 * reason: one looks up a given key, the other composes it from an underlying error and the file's
 * name.
 */
#include "TNDocumentImportCoordinator.h"

#include "MRKitLocalizer.h"

#include "Platform/Foundation/Error.h"

#include <QFileInfo>
#include <QStringList>

namespace TNDocumentImportCoordinatorFile {

// The text of the key; nothing for a null key or a look-up that gives nothing.
QString textForKey(const QString &key)
{
    // Stops a null key before the look-up; the null text returned here is what insertText leaves
    // out. An empty key that is not null is still looked up.
    if (key.isNull())
        return {};
    return MRKitLocalizer::localizedStringForKey(key);
}

void insertText(QVariantMap &userInfo, const QString &entry, const QString &text)
{
    if (!text.isNull())
        userInfo.insert(entry, text);
}

} // namespace TNDocumentImportCoordinatorFile

using namespace TNDocumentImportCoordinatorFile;

platform::Error TNDocumentImportCoordinator::makeErrorForFile(const QString &path, const QString &descriptionKey,
                                                              const QString &reasonKey,
                                                              const QString &recoverySuggestionKey)
{
    QVariantMap userInfo;
    insertText(userInfo, platform::Error::LocalizedDescriptionKey, textForKey(descriptionKey));
    insertText(userInfo, platform::Error::LocalizedFailureReasonKey, textForKey(reasonKey));
    insertText(userInfo, platform::Error::LocalizedRecoverySuggestionKey, textForKey(recoverySuggestionKey));
    insertText(userInfo, platform::Error::FilePathKey, textForKey(path));
    return platform::Error(platform::Error::CocoaDomain, FileReadUnknownError, userInfo);
}

platform::Error TNDocumentImportCoordinator::makeErrorForFile(const QString &path, const QString &descriptionKey,
                                                              const platform::Error &underlyingError)
{
    QVariantMap userInfo;
    insertText(userInfo, platform::Error::LocalizedDescriptionKey, textForKey(descriptionKey));
    QStringList reason;
    // Domain and code are tested together, since the same number can mean something else in
    // another domain.
    if (underlyingError.domain() == MRDocumentImporterErrorDomain
        && underlyingError.code() == MRDocumentImporterNoGPSDataError) {
        reason.append(textForKey(QStringLiteral("fileContainsNoGPSData")));
    } else {
        const QString underlying =
            underlyingError.userInfo().value(platform::Error::LocalizedDescriptionKey).toString();
        if (!underlying.isEmpty())
            reason.append(textForKey(underlying));
    }
    if (!path.isEmpty())
        reason.append(QFileInfo(path).fileName());
    // For "/tmp/ride.tcx" and the no-GPS error the reason is the text of "fileContainsNoGPSData",
    // a line break, then "ride.tcx". With no underlying description and an empty path the list
    // stays empty and the entry is left out.
    if (!reason.isEmpty())
        userInfo.insert(platform::Error::LocalizedFailureReasonKey, reason.join(QLatin1Char('\n')));
    insertText(userInfo, platform::Error::FilePathKey, textForKey(path));
    return platform::Error(platform::Error::CocoaDomain, FileReadUnknownError, userInfo);
}
