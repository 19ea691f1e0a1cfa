#pragma once

#include "TBLogger.h"

// Collects pieces into a line and writes every complete line as one system-log entry.
class TBNSLogLogger : public TBLogger
{
public:
    TBNSLogLogger() = default;

    void logText(const QString &text) override;
    void pop() override;

private:
    void writePiece(const QString &piece, bool open);

    // Indentation and text of the line being built.
    QString _currentLine;
};
