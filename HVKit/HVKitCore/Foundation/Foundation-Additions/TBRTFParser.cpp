/*
 * Reads RTF in one forward pass over a scanner whose position is the shared state of all steps.
 * The first request for the text runs the parse: the header picks the code page and skips the
 * declaration groups, the scanner moves past the first font selection, and the body loop appends
 * to the work string. In the loop the steps are tried in turn until one applies and moves the
 * position. The one- and two-character look-aheads are cached between these attempts, so they must
 * be cleared whenever a new step begins.
 */
#include "TBRTFParser.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"

#include <QChar>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace {

using CodePage = std::array<char16_t, 256>;

// The iconv name of each code page.
const char *iconvName(TBRTFParser::Encoding encoding)
{
    switch (encoding) {
    case TBRTFParser::Encoding::Windows1252:
        return "CP1252";
    case TBRTFParser::Encoding::Windows1251:
        return "CP1251";
    case TBRTFParser::Encoding::Windows1253:
        return "CP1253";
    case TBRTFParser::Encoding::Windows1254:
        return "CP1254";
    case TBRTFParser::Encoding::Windows1250:
        return "CP1250";
    case TBRTFParser::Encoding::MacRoman:
        return "MACINTOSH";
    }
    return "CP1252";
}

// The character of every byte of a code page, 0 for bytes that are no character of it. The
// tables are made once per code page through iconv, so decoding an escape is a lookup.
const CodePage &codePage(TBRTFParser::Encoding encoding)
{
    static std::mutex mutex;
    static std::map<TBRTFParser::Encoding, CodePage> tables;
    // The lock covers the building too, so two threads cannot make the same table twice.
    const std::lock_guard lock(mutex);
    auto found = tables.find(encoding);
    if (found != tables.end())
        return found->second;
    CodePage table{};
    iconv_t converter = iconv_open("UTF-16LE", iconvName(encoding));
    if (converter != iconv_t(-1)) {
        // Byte 0 is left out and keeps the entry 0, which marks bytes without a character.
        for (int byte = 1; byte < 256; ++byte) {
            char in = char(byte);
            char16_t out[2] = {0, 0};
            char *inPtr = &in;
            size_t inLeft = 1;
            char *outPtr = reinterpret_cast<char *>(out);
            size_t outLeft = sizeof(out);
            // Puts the converter back into its initial state, so a byte that failed cannot affect
            // the next one.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            // Only a byte that gives exactly one UTF-16 unit, 2 of the 4 output bytes, is entered;
            // in CP1252 byte 0x80 gives U+20AC.
            if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0
                && outLeft == sizeof(out) - 2)
                table[byte] = out[0];
        }
        iconv_close(converter);
    } else {
        // Without iconv's tables at least the ASCII half reads.
        for (int byte = 1; byte < 128; ++byte)
            table[byte] = char16_t(byte);
    }
    // The reference outlives the lock: map entries do not move when others are added, and a
    // finished table is not changed.
    return tables.emplace(encoding, table).first->second;
}

bool isDecimalDigits(const QString &text)
{
    // Stricter than toUInt(), which also takes signs and surrounding blanks.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Latin-1 keeps one character per byte, so no byte is lost before its code page is known. Trimming
// makes the closing brace the last character, which the header check and the document end rely on.
TBRTFParser::TBRTFParser(const QByteArray &rtf)
    : _scanner(QString::fromLatin1(rtf).trimmed())
{
}

QString TBRTFParser::string()
{
    // A failed parse stores an empty text here as well, so it is not tried again.
    if (!_output) {
        parse();
        _output = _work;
    }
    return *_output;
}

bool TBRTFParser::parse()
{
    reset();
    if (!parseHeader()) {
        platform::systemLog(QStringLiteral("RTF parse did fail."));
        return false;
    }
    // When "}" comes before any "\f0" the position stays, and the body starts right after the
    // header groups.
    _scanner.scan(QStringLiteral("\\f0"), QStringLiteral("}"));
    parseBody();
    return true;
}

void TBRTFParser::reset()
{
    _work.clear();
    resetLookupFragments();
}

bool TBRTFParser::parseHeader()
{
    if (!_scanner.eat(QStringLiteral("{\\rtf1")) || !_scanner.hasSuffix(QStringLiteral("}")))
        return false;
    if (_scanner.scan(QStringLiteral("\\ansi"), groupStopItems())) {
        QString controlWord;
        // A control word must follow "\ansi" directly, as in "\ansi\ansicpg1252"; otherwise the
        // header is refused.
        if (!scanControlWord(&controlWord))
            return false;
        setEncodingFromControlWord(controlWord);
    }
    static const QStringList declarations = {
        QStringLiteral("{\\fonttbl"),    QStringLiteral("{\\colortbl"), QStringLiteral("{\\stylesheet"),
        QStringLiteral("{\\listtables"), QStringLiteral("{\\revtbl"),   QStringLiteral("{\\info"),
        QStringLiteral("{\\*"),
    };
    bool found = true;
    // The groups may come in any order and more than once, so passes repeat until one finds
    // nothing. The call stands before the "||" so that it runs for each declaration. Every hit
    // moves the scanner at least past an opening brace, which ends the loop.
    while (found) {
        found = false;
        for (const QString &declaration : declarations)
            found = parseHeadDeclaration(declaration) || found;
    }
    return true;
}

bool TBRTFParser::parseHeadDeclaration(const QString &declaration)
{
    // The scanner tests the declaration before the stop items, so its own "{" does not stop the
    // search, but any earlier brace does.
    if (!_scanner.lookup(declaration, groupStopItems()))
        return false;
    // Nested, because a group such as "{\fonttbl{\f0 Arial;}}" holds inner groups; the first "}"
    // would end the skip too early.
    _scanner.scanFrom(QStringLiteral("{"), QStringLiteral("}"), true);
    return true;
}

const QStringList &TBRTFParser::groupStopItems()
{
    static const QStringList items = {QStringLiteral("{"), QStringLiteral("}")};
    return items;
}

void TBRTFParser::parseBody()
{
    while (!isAtEnd()) {
        resetLookupFragments();
        if (parseDocumentEnd())
            break;
        // The order matters: a line break and both escapes also begin with a backslash, so the
        // control word step would swallow them if it came first.
        if (parseLinebreak() || parseEncodedCharacter() || parseOverControlWord() || parseOverNewline())
            continue;
        appendCharacter();
    }
}

bool TBRTFParser::parseLinebreak()
{
    if (char2String() != QStringLiteral("\\\n"))
        return false;
    _work.append(QLatin1Char('\n'));
    _scanner.setPosition(_scanner.position() + 2);
    return true;
}

bool TBRTFParser::parseEncodedCharacter()
{
    return parseEncodedASCIICharacter() || parseEncodedUTF8Character();
}

bool TBRTFParser::parseEncodedASCIICharacter()
{
    // The escape takes four characters: backslash, apostrophe and two digits.
    if (char2String() != QStringLiteral("\\'") || _scanner.remaining() < 4)
        return false;
    const qsizetype position = _scanner.position();
    const QString hex = _scanner.string().mid(position + 2, 2);
    TBNoteInCrashReportForPerformingBlock(QStringLiteral("encodedChar %1").arg(hex), [&] {
        // Like a hexadecimal scan: the leading hexadecimal digits count.
        bool ok = false;
        // "e4" is 228, "ä" in Windows-1252; "4g" falls back to its first digit and is 4.
        uint value = hex.toUInt(&ok, 16);
        if (!ok)
            value = hex.left(1).toUInt(&ok, 16);
        const char16_t c = ok ? codePage(_encoding)[value & 0xff] : 0;
        // A byte without a character adds nothing, yet the position still moves past the escape.
        if (HVEnsure(c))
            _work.append(QChar(c));
    });
    _scanner.setPosition(position + 4);
    return true;
}

bool TBRTFParser::parseEncodedUTF8Character()
{
    if (char2String() != QStringLiteral("\\u") || _scanner.remaining() < 7)
        return false;
    const qsizetype position = _scanner.position();
    const QString &text = _scanner.string();
    if (text.at(position + 6) != QLatin1Char(' '))
        return false;
    const QString digits = text.mid(position + 2, 4);
    if (!isDecimalDigits(digits))
        return false;
    const auto code = quint16(digits.toUInt());
    if (code < 1001)
        return false;
    _work.append(QChar(code));
    _scanner.setPosition(position + 7);
    return true;
}

bool TBRTFParser::parseOverControlWord()
{
    if (!scanControlWord(nullptr))
        return false;
    // One blank belongs to the control word; a second one is text.
    _scanner.eat(QStringLiteral(" "));
    return true;
}

bool TBRTFParser::parseOverNewline()
{
    // Bare line breaks only wrap the RTF source; escaped ones were handled by an earlier step.
    const QString &c = charString();
    if (c != QStringLiteral("\n") && c != QStringLiteral("\r"))
        return false;
    _scanner.setPosition(_scanner.position() + 1);
    return true;
}

void TBRTFParser::appendCharacter()
{
    const QString &c = charString();
    // Only the braces are dropped; the text inside a body group is kept.
    if (c != QStringLiteral("{") && c != QStringLiteral("}"))
        _work.append(c);
    _scanner.setPosition(_scanner.position() + 1);
}

void TBRTFParser::setEncodingFromControlWord(const QString &controlWord)
{
    static const QHash<QString, Encoding> encodings = {
        {QStringLiteral("\\ansicpg1252"), Encoding::Windows1252},
        {QStringLiteral("\\ansicpg1251"), Encoding::Windows1251},
        {QStringLiteral("\\ansicpg1253"), Encoding::Windows1253},
        {QStringLiteral("\\ansicpg1254"), Encoding::Windows1254},
        {QStringLiteral("\\ansicpg1250"), Encoding::Windows1250},
        {QStringLiteral("\\ansicpg10000"), Encoding::MacRoman},
    };
    // An unlisted code page is read as Windows-1252.
    _encoding = encodings.value(controlWord, Encoding::Windows1252);
}

const QString &TBRTFParser::charString()
{
    // Stays at the old position if the scanner moves before the look-aheads are reset; at the end
    // of the text it is empty.
    if (!_char)
        _char = _scanner.string().mid(_scanner.position(), 1);
    return *_char;
}

const QString &TBRTFParser::char2String()
{
    if (!_char2)
        _char2 = _scanner.string().mid(_scanner.position(), 2);
    return *_char2;
}

void TBRTFParser::resetLookupFragments()
{
    _char.reset();
    _char2.reset();
}

bool TBRTFParser::scanControlWord(QString *controlWord)
{
    if (!_scanner.eat(QStringLiteral("\\")))
        return false;
    // The start is the backslash just consumed, so it is part of the word returned. The search
    // begins after it and cannot take it for a delimiter.
    const qsizetype start = _scanner.position() - 1;
    static const QStringList delimiters = {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\\"),
                                           QStringLiteral("}"), QStringLiteral(" ")};
    if (!_scanner.lookupAny(delimiters))
        return false;
    if (controlWord)
        *controlWord = _scanner.string().mid(start, _scanner.position() - start);
    return true;
}
