/*
 * Searches a file for markers one chunk at a time, so memory use stays near the chunk size. The
 * first chunk decides the decoder, which serves the whole scan because it remembers a character
 * split between two chunks. A failed scan may still list markers found earlier, so the readable
 * flag has to be checked before the list.
 */
#include "MRFileTextScanner.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace MRFileTextScannerFile {

// The decoder for the file's first bytes: its byte order mark, else the encoding its XML
// declaration names when the platform knows it, else UTF-8.
QStringDecoder decoderForStart(const QByteArray &start)
{
    // The mark is tried first because UTF-16 read as Latin-1 has a null beside each ASCII letter,
    // which the pattern below cannot match.
    if (const std::optional<QStringConverter::Encoding> byBOM = QStringConverter::encodingForData(start))
        return QStringDecoder(*byBOM);
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(start.left(256)));
    if (match.hasMatch()) {
        const QByteArray name = match.captured(1).toLatin1();
        if (const std::optional<QStringConverter::Encoding> named = QStringConverter::encodingForName(name.constData()))
            return QStringDecoder(*named);
        QStringDecoder other(name.constData());
        if (other.isValid())
            return other;
        // A single-byte encoding the platform does not know still spells markup in ASCII.
        return QStringDecoder(QStringConverter::Latin1);
    }
    return QStringDecoder(QStringConverter::Utf8);
}

} // namespace MRFileTextScannerFile

using namespace MRFileTextScannerFile;

MRFileTextScanner::Result MRFileTextScanner::scanFile(const QString &path, const QStringList &markers,
                                                      const std::function<bool(const QStringList &found)> &enough)
{
    Result result;
    if (path.isEmpty())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return result;

    // For a longest marker of 5 characters this is 4: a cut leaves at most 4 of them before the
    // boundary, and 4 cannot hold the marker whole.
    qsizetype overlap = 0;
    for (const QString &marker : markers)
        overlap = std::max(overlap, marker.size() - 1);

    std::optional<QStringDecoder> decoder;
    QString carried;
    QByteArray chunk;
    while (true) {
        chunk = file.read(ChunkSize);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return result;
            break;
        }
        if (!decoder)
            decoder.emplace(decoderForStart(chunk));
        const QString decoded = decoder->decode(chunk);
        const QString text = carried + decoded;
        if (decoder->hasError())
            return result;
        for (const QString &marker : markers) {
            if (!result.found.contains(marker) && text.contains(marker))
                result.found.append(marker);
        }
        // Asked after each chunk, with the markers in order of discovery. Bytes past this stop are
        // not decoded, so errors there do not count.
        if (enough && enough(result.found)) {
            result.readable = true;
            break;
        }
        // Taken from the joined text rather than the new chunk alone, so a marker spread over
        // several short reads still comes together.
        carried = text.right(overlap);
    }
    result.readable = true;
    // Keep the asked order.
    QStringList ordered;
    for (const QString &marker : markers) {
        if (result.found.contains(marker))
            ordered.append(marker);
    }
    result.found = ordered;
    return result;
}
