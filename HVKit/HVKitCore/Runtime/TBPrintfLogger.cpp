/*
 * Writes each piece at once and remembers in _startOfLine whether the next one needs the
 * indentation of lineStart() first.
 */
#include "TBPrintfLogger.h"

#include "HVTraceLog.h"

#include <cstdio>

void TBPrintfLogger::logText(const QString &text)
{
    enumerateLines(text, [this](const QString &piece, bool open) { writePiece(piece, open); });
}

void TBPrintfLogger::writePiece(const QString &piece, bool open)
{
    QString line;
    if (_startOfLine)
        line = lineStart();
    _startOfLine = false;
    line += piece;
    if (!open)
        line += QLatin1Char('\n');
    const QByteArray utf8 = line.toUtf8();
    std::fprintf(stderr, "%s", utf8.constData());
    _startOfLine = !open;
}

void TBPrintfLogger::pop()
{
    TBLogger::pop();
    if (!popClosesBracket())
        return;
    // Ends a line left open, so that the closing bracket gets its own line at the outer level's
    // indentation.
    if (!_startOfLine) {
        std::fprintf(stderr, "\n");
        _startOfLine = true;
    }
    logText(QStringLiteral("}\n"));
}
