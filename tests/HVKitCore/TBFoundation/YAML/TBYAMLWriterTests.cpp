/*
 * Checks the text TBYAMLWriter produces for scalars, doubles, dates, binary data and streams,
 * mostly against exact expected output. Each test hands a QVariant or date to a writer and
 * compares the text. The binary case also sends the text back through the shared TBYAMLParser to
 * prove that nothing is lost. Failures are checked through an empty result, -1 or a filled
 * platform::Error.
 */
#include "TBYAMLParser.h"
#include "TBYAMLWriter.h"

#include "Platform/Foundation/Null.h"

#include <QBuffer>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A failed writing becomes the text "<failed>", so a comparison shows it as a plain mismatch
// instead of reading an empty optional.
QByteArray write(const QVariant &value)
{
    TBYAMLWriter writer;
    return writer.dataWithPropertyList(value).value_or(QByteArray("<failed>"));
}

TEST(TBYAMLWriter, WritesScalarsSoTheyReadBackAsWritten)
{
    EXPECT_EQ(write(QVariantList{"a", "", platform::null()}), "- a\n- ''\n- null\n");
    // Strings that would read back as a number, a boolean or null are quoted; "plain" can stand
    // bare.
    EXPECT_EQ(write(QVariantList{"123", "true", "nil", "plain"}), "- '123'\n- 'true'\n- 'nil'\n- plain\n");
    EXPECT_EQ(write(QVariantList{true, false, 0.1, 1234567.0, 1e20, std::numeric_limits<quint64>::max()}),
              "- true\n- false\n- 0.1\n- 1234567.0\n- 1.0e+20\n- 18446744073709551615\n");
    EXPECT_EQ(write(QVariantMap{{"b", 1}, {"a", QVariantList{}}}), "a: []\nb: 1\n");
}

TEST(TBYAMLWriter, DoublesInTheirShortestExactForm)
{
    const double values[] = {0.1, 1.0 / 3.0, 2.0, -0.5, 1e-300, 1.7976931348623157e308, 5e-324, 123456789012.5};
    for (double value : values) {
        const QString text = TBYAMLWriter::textForDouble(value);
        EXPECT_TRUE(text.contains('.')) << text.toStdString();
        EXPECT_EQ(text.toDouble(), value) << text.toStdString();
    }
    EXPECT_EQ(TBYAMLWriter::textForDouble(0.1), "0.1");
    EXPECT_EQ(TBYAMLWriter::textForDouble(std::numeric_limits<double>::quiet_NaN()), ".nan");
}

TEST(TBYAMLWriter, DatesCarryTheirZone)
{
    TBYAMLWriter writer;
    writer.setCalendar(QTimeZone("Europe/Berlin"));
    const platform::Date date = platform::Date::fromTimeIntervalSince1970(1767258000.25);
    EXPECT_EQ(writer.stringFromDate(date), "2026-01-01T10:00:00.25+01:00");
    writer.setCalendar(QTimeZone::utc());
    EXPECT_EQ(writer.stringFromDate(date), "2026-01-01T09:00:00.25Z");
    // A fraction just below the next second rounds up whole.
    EXPECT_EQ(writer.stringFromDate(platform::Date::fromTimeIntervalSince1970(1767258000.9999999)),
              "2026-01-01T09:00:01Z");
    // A QDateTime keeps its own offset, here -4 h, although the writer's calendar is UTC at this
    // point.
    const QDateTime withOffset(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(-4 * 3600));
    EXPECT_EQ(writer.stringFromDate(withOffset), "2026-06-01T12:00:00-04:00");
}

TEST(TBYAMLWriter, DataIsTaggedBinaryInALiteralBlock)
{
    QByteArray bytes;
    // i * 7 runs up to 693 and wraps at 256, so the bytes include zero and values that are no
    // text.
    for (int i = 0; i < 100; ++i)
        bytes.append(char(i * 7));
    const QByteArray yaml = write(bytes);
    EXPECT_TRUE(yaml.startsWith("!!binary |")) << yaml.constData();
    EXPECT_EQ(TBYAMLParser::sharedParser().propertyListFromYAMLData(yaml, TBYAMLOptionBinaryData), QVariant(bytes));
}

TEST(TBYAMLWriter, StreamsAndFailures)
{
    TBYAMLWriter writer;
    const QVariant value = QVariantMap{{"list", QVariantList{1, 2, 3}}, {"name", "x"}};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const qint64 written = writer.writePropertyList(value, &buffer);
    EXPECT_EQ(written, buffer.data().size());
    EXPECT_EQ(buffer.data(), writer.dataWithPropertyList(value).value());

    // This buffer is never opened, so writing to it has to fail with -1 and an error.
    QBuffer closed;
    platform::Error error;
    EXPECT_EQ(writer.writePropertyList(value, &closed, &error), -1);
    EXPECT_FALSE(error.isNull());

    // A value of a kind YAML cannot hold fails the writing.
    platform::Error kindError;
    EXPECT_FALSE(writer.dataWithPropertyList(QVariantList{1, QVariant::fromValue(QSet<QString>{"a"})}, &kindError));
    EXPECT_FALSE(kindError.isNull());
    // So does a handler that refuses the output.
    EXPECT_FALSE(writer.writePropertyList(value, nullptr, [](const char *, qsizetype) { return false; }));
}

} // namespace
