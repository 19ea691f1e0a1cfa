#include "Platform/Foundation/FileData.h"

#include <QFile>

namespace platform::FileData {

QByteArray read(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QVariantMap info{{Error::LocalizedDescriptionKey,
                          QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2").arg(path, file.errorString())},
                         {Error::FilePathKey, path}};
        // NSFileReadNoSuchFileError or NSFileReadUnknownError, as the platform numbers them.
        setError(error, Error(Error::CocoaDomain, file.exists() ? 256 : 260, info));
        return {};
    }
    QByteArray data = file.readAll();
    if (data.isNull())
        data = QByteArray("");
    return data;
}

} // namespace platform::FileData
