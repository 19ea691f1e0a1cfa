#include "Platform/Foundation/FileData.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace platform::FileData {

std::unique_ptr<QFile> open(const QString &path, Error *error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        QVariantMap info{{Error::LocalizedDescriptionKey,
                          QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2").arg(path, file->errorString())},
                         {Error::FilePathKey, path}};
        // NSFileReadNoSuchFileError or NSFileReadUnknownError, as the platform numbers them.
        setError(error, Error(Error::CocoaDomain, file->exists() ? 256 : 260, info));
        return nullptr;
    }
    return file;
}

QByteArray read(const QString &path, Error *error)
{
    const std::unique_ptr<QFile> opened = open(path, error);
    if (!opened)
        return {};
    QFile &file = *opened;
    // Read into a buffer of exactly the file's size: reading all (or resizing) grows a buffer by
    // half again, which a long recording pays in memory for as long as its bytes are kept.
    const qint64 size = file.isSequential() ? 0 : file.size();
    QByteArray data(std::max<qint64>(size, 0), Qt::Uninitialized);
    if (size > 0) {
        qint64 got = 0;
        while (got < size) {
            const qint64 read = file.read(data.data() + got, size - got);
            if (read <= 0)
                break;
            got += read;
        }
        data.truncate(got);
    }
    // What a file that grew meanwhile, or a device without a size, holds beyond that.
    if (!file.atEnd() || size <= 0)
        data += file.readAll();
    if (data.isNull())
        data = QByteArray("");
    return data;
}

bool writeAtomically(const QByteArray &data, const QString &path, Error *error)
{
    const auto fail = [&](qint64 code, const QString &reason) {
        // NSFileNoSuchFileError or NSFileWriteUnknownError, as the platform numbers them.
        setError(error, Error(Error::CocoaDomain, code,
                              {{Error::LocalizedDescriptionKey, reason}, {Error::FilePathKey, path}}));
        return false;
    };
    if (!QFileInfo(QFileInfo(path).path()).isDir())
        return fail(4, QStringLiteral("No such folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(512, file.errorString());
    return true;
}

} // namespace platform::FileData
