/*
 * Feeds raw bytes to the strings-table parser and compares either the whole table or a piece of
 * the error text. One parameterized body serves all the inline inputs, and a case's error field
 * decides which of the two checks runs. The encoding cases send one text as UTF-8 and as UTF-16 in
 * both byte orders and expect the same table from each. A separate test goes through a file on
 * disk, once present and once missing.
 */
#include "Platform/Foundation/StringsTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using platform::Error;
using platform::StringsTable;

namespace {

// Writes a byte order mark and then two bytes for each code unit. Characters beyond 16 bits need
// no extra step, since QString already holds them as two units: U+1F3C3 goes out as D83C and DFC3.
QByteArray utf16(const QString &text, bool littleEndian)
{
    // The mark contains no zero byte, so building from a C string keeps both bytes. The zero bytes
    // of ASCII text come later, through append, which takes them one at a time.
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char low = char(u & 0xFF), high = char(u >> 8);
        out.append(littleEndian ? low : high);
        out.append(littleEndian ? high : low);
    }
    return out;
}

// QHash iterates in no fixed order, so the table is copied into the ordered type that the cases
// use for their expected side.
std::map<QString, QString> sorted(const QHash<QString, QString> &table)
{
    std::map<QString, QString> result;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        result.emplace(it.key(), it.value());
    return result;
}

struct Case
{
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    QByteArray input;
    std::map<QString, QString> expected;
    // Null means that the input must parse; when set, expected is not looked at.
    const char *error = nullptr; // part of the error text, line included
};

class StringsTableParsing : public ::testing::TestWithParam<Case>
{
};

TEST_P(StringsTableParsing, GivesTheTableOrTheLineOfTheFault)
{
    const Case &c = GetParam();
    Error error;
    const auto table = StringsTable::parse(c.input, &error);
    if (c.error) {
        // No partial result may come back: in "MissingSemicolon" the entry "a" is complete before
        // the fault, yet the table must be empty.
        EXPECT_TRUE(table.isEmpty());
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.error)))
            << error.localizedDescription().toStdString();
        return;
    }
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    EXPECT_EQ(sorted(table), c.expected);
}

const QString Tokyo = QStringLiteral("\u6771\u4eac");
// Holds characters of one, two, three and four UTF-8 bytes, one of them inside a comment.
const QString Tokyotext = QStringLiteral("\"city\" = \"\u6771\u4eac\";\n/* \u00e9 */ \"run\" = \"\U0001F3C3\";\n");

INSTANTIATE_TEST_SUITE_P(StringsTable, StringsTableParsing, ::testing::Values(
    Case{"QuotedPairs", "\"OK\" = \"OK\";\n\"Cancel\" = \"Abbrechen\";", {{"OK", "OK"}, {"Cancel", "Abbrechen"}}},
    Case{"Comments", "/* Title of the window\n   over two lines */\n\"title\" = \"Karte\"; // after\n// \"gone\" = \"x\";\n"
                     "\"a\"/*between*/=/**/\"b\"/**/;",
         {{"title", "Karte"}, {"a", "b"}}},
    Case{"Escapes", "\"k\" = \"say \\\"hi\\\"\\\\ \\n\\t end \\U00e9\\u2026\";",
         {{"k", QStringLiteral("say \"hi\"\\ \n\t end \u00e9\u2026")}}},
    Case{"SurrogatePairByEscapes", "\"run\" = \"\\UD83C\\UDFC3\";", {{"run", QStringLiteral("\U0001F3C3")}}},
    Case{"UnquotedKeysAndValues", "menu.file.open = Open_File;\nwidth=12.5;", {{"menu.file.open", "Open_File"}, {"width", "12.5"}}},
    Case{"KeyAlone", "\"Save\";\nName ;", {{"Save", "Save"}, {"Name", "Name"}}},
    Case{"LastOfTwoWins", "\"k\" = \"1\";\n\"k\" = \"2\";", {{"k", "2"}}},
    Case{"EmptyValueAndEmptyInput", "\"empty\" = \"\";", {{"empty", ""}}},
    Case{"OnlyComments", "// nothing here\n/* nor here */", {}},
    Case{"Utf8WithByteOrderMark", QByteArray("\xEF\xBB\xBF") + Tokyotext.toUtf8(),
         {{"city", Tokyo}, {"run", QStringLiteral("\U0001F3C3")}}},
    Case{"Utf16LittleEndian", utf16(Tokyotext, true), {{"city", Tokyo}, {"run", QStringLiteral("\U0001F3C3")}}},
    Case{"Utf16BigEndian", utf16(Tokyotext, false), {{"city", Tokyo}, {"run", QStringLiteral("\U0001F3C3")}}},
    Case{"MissingSemicolon", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", {}, "Missing \";\" after the entry \"b\" at line 2"},
    Case{"MissingFinalSemicolon", "\"a\" = \"1\";\n\n\"b\" = \"2\"\n", {}, "Missing \";\" after the entry \"b\" at line 3"},
    Case{"MissingValue", "\"a\" = ;", {}, "Unexpected \";\" where a value belongs at line 1"},
    Case{"UnclosedString", "\"a\" = \"1\";\n\"b\" = \"2;\n", {}, "Quoted string is not closed at line 2"},
    Case{"UnclosedComment", "\"a\" = \"1\";\n/* open", {}, "Comment is not closed at line 2"},
    Case{"StrayCharacter", "\"a\" = \"1\";\n\n{", {}, "Unexpected \"{\" where a key belongs at line 3"},
    Case{"PercentSignsInTheText", "\"a\" = \"1\";\n\"%2%1\" = \"2\"\n\"c\" = \"3\";", {},
         "Missing \";\" after the entry \"%2%1\" at line 2"},
    Case{"InvalidUtf8", "\"a\" = \"\xC3\x28\";", {}, "not valid UTF-8"},
    Case{"OddUtf16", QByteArray("\xFF\xFE\x22\x00\x61"), {}, "not valid UTF-16"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StringsTable, ParsesFilesAndReportsMissingOnes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Localizable.strings"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written as UTF-16, so parseFile has to recognize the encoding from the file's bytes too.
    file.write(utf16(QStringLiteral("\"Name\" = \"Name\";\n"), true));
    // Closing flushes QFile's buffer; without it the parser could find an empty file.
    file.close();
    EXPECT_EQ(StringsTable::parseFile(path).value(QStringLiteral("Name")), QStringLiteral("Name"));

    Error error;
    EXPECT_TRUE(StringsTable::parseFile(folder.filePath(QStringLiteral("missing.strings")), &error).isEmpty());
    EXPECT_EQ(error.code(), 260);
    EXPECT_EQ(error.userInfo().value(Error::FilePathKey).toString(), folder.filePath(QStringLiteral("missing.strings")));
}

} // namespace
