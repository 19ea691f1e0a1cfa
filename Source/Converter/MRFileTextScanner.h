#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Tells which of a few markers a text file contains without holding the file in memory: the file
// is read and decoded in chunks, each searched together with the end of the one before, so a
// marker cut by a chunk boundary is still found. Exchange files run to hundreds of megabytes.
//
// The encoding comes from a byte order mark, else from the XML declaration, else UTF-8. A file
// that cannot be opened, or whose bytes are not text in that encoding, is not readable.
class MRFileTextScanner
{
public:
    static constexpr qint64 ChunkSize = qint64(1) << 20;

    struct Result
    {
        // The file was opened and decoded as text up to where the scan stopped.
        bool readable = false;
        // The markers found, in the order they were asked for.
        QStringList found;

        bool contains(const QString &marker) const { return found.contains(marker); }
    };

    // Scans until the end of the file, or until enough says that the markers found so far
    // decide the question.
    static Result scanFile(const QString &path, const QStringList &markers,
                           const std::function<bool(const QStringList &found)> &enough = {});
};
