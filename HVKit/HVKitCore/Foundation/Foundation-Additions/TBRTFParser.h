#pragma once

#include "TBTextScanner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Extracts the plain text of simple RTF documents: a header with a code page and header groups
// (font table, colour table, style sheet, list and revision tables, information group and "{\*"
// destinations), then a body that begins at the first font selection "\f0". Control words and
// group braces are dropped, "\'hh" escapes are decoded in the document's code page, "\uNNNN "
// escapes give their character and an escaped line feed gives a line feed. No attributes reach
// the result, only the text.
//
// A parser parses once: the first string() parses and keeps the text.
class TBRTFParser
{
public:
    // The code pages of "\'hh" escapes.
    enum class Encoding { Windows1252, Windows1251, Windows1253, Windows1254, Windows1250, MacRoman };

    // The bytes are read as ISO Latin-1 and trimmed of white space and line breaks.
    explicit TBRTFParser(const QByteArray &rtf);
    static TBRTFParser initWithRTF(const QByteArray &rtf) { return TBRTFParser(rtf); }

    // The plain text: parses on the first call and keeps the result, successful or not.
    QString string();

    // Resets and parses the whole text into the work string; false (with the system log line
    // "RTF parse did fail.") when the header is not an RTF header.
    bool parse();
    // Empties the work string and clears the look-aheads; the scanner is not rewound.
    void reset();

    bool parseHeader();
    // Skips the whole group of the declaration ("{\fonttbl") when it comes before the next brace.
    bool parseHeadDeclaration(const QString &declaration);
    // The shared list ("{", "}").
    static const QStringList &groupStopItems();

    void parseBody();
    bool isAtEnd() const { return _scanner.isAtEnd(); }
    // Whether exactly one character (the document's closing brace) remains.
    bool parseDocumentEnd() const { return _scanner.remaining() == 1; }

    // One body step each; true when the step applied and moved on.
    bool parseLinebreak();
    bool parseEncodedCharacter();
    bool parseEncodedASCIICharacter();
    bool parseEncodedUTF8Character();
    bool parseOverControlWord();
    bool parseOverNewline();
    // Appends the character at the position unless it is a brace, and moves on by one.
    void appendCharacter();

    void setEncodingFromControlWord(const QString &controlWord);
    Encoding encoding() const { return _encoding; }

    // The one- and two-character look-aheads, taken at the position when first asked for.
    const QString &charString();
    const QString &char2String();
    void resetLookupFragments();

    // Reads a control word: a backslash up to the next line feed, carriage return, backslash,
    // "}" or blank (which stays unread). False when no delimiter follows; the backslash is then
    // consumed all the same.
    bool scanControlWord(QString *controlWord);

private:
    TBTextScanner _scanner;
    std::optional<QString> _output;
    QString _work;
    Encoding _encoding = Encoding::Windows1252;
    std::optional<QString> _char;
    std::optional<QString> _char2;
};
