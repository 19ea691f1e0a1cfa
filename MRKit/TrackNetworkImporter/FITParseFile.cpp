#include "FITParseFile.h"

#include "DictDecoder.h"
#include "FITDecoder.h"

#include "Platform/Foundation/Date.h"

#include <QFile>

#include <cstdio>

std::optional<QVariantMap> FITParseFile(const char *path)
{
    const char *shownPath = path ? path : "(null)";
    QFile file(path ? QString::fromUtf8(path) : QString());
    // A folder opens on some systems but reads as nothing: it is no file.
    if (!path || !file.open(QIODevice::ReadOnly) || file.isSequential()) {
        std::printf("Error opening file %s\n", shownPath);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        std::printf("Error opening file %s\n", shownPath);
        return std::nullopt;
    }
    file.close();
    return FITParseData(bytes);
}

std::optional<QVariantMap> FITParseData(QByteArrayView bytes)
{
    DictDecoder decoder;
    decoder.Run(bytes);
    if (!decoder.errorText().isEmpty()) {
        // What was read before the malformed place is not answered.
        std::printf("Exception decoding file: %s\n", decoder.errorText().toUtf8().constData());
        return std::nullopt;
    }
    return decoder.root();
}

void CFDictionaryAddFITDateValue(QVariantMap &dictionary, const QString &key, quint32 fitTime)
{
    if (fitTime == 0xFFFFFFFFu)
        return;
    // Inserted with the end as hint: the dictionaries of track points add their keys in order.
    dictionary.insert(dictionary.cend(), key,
                      QVariant::fromValue(platform::Date(double(fitTime) - FITDecoder::FITTimeOffsetToReferenceDate)));
}

void CFDictionaryAddFITCoordinateValue(QVariantMap &dictionary, const QString &key, qint32 semicircles)
{
    if (semicircles == 0x7FFFFFFF)
        return;
    dictionary.insert(dictionary.cend(), key, double(semicircles) * FITDecoder::DegreesPerSemicircle);
}
