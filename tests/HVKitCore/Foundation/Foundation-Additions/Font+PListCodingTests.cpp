/*
 * Fonts are turned into property list maps and back here, first in memory and then through an XML
 * file. The writing test fixes the keys and value types, the round trip checks that a font read
 * back equals the one written, and the last test changes one entry at a time to see the reader
 * refuse it. A refusal shows as an empty result, with the error object left null.
 */
#include "Font+PListCoding.h"

#include "AttributedString+Encoding.h"

#include "Platform/Foundation/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The size is set in pixels, not points, so it does not depend on the screen resolution.
QFont weightedFont(const QString &family, int size, int weight, QFont::Style style)
{
    QFont font(family);
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    font.setStyle(style);
    return font;
}

TEST(FontPListCoding, WritesFamilySizeWeightAndSlant)
{
    const QVariantMap plist =
        PListCoding::pListRepresentationWithOptions(weightedFont("DejaVu Serif", 15, QFont::Bold, QFont::StyleItalic)).toMap();
    EXPECT_EQ(plist, (QVariantMap{{"TBFontFamily", "DejaVu Serif"},
                                  {"TBFontSize", 15.0},
                                  {"TBFontWeight", 700},
                                  {"TBFontSlantAttributeName", 1}}));
    // Comparing variants converts between number types, so an integer 15 would pass the map
    // comparison above; the stored type needs its own check.
    EXPECT_EQ(plist.value("TBFontSize").metaType(), QMetaType::fromType<double>());
}

TEST(FontPListCoding, RoundTripsThroughAPropertyListFile)
{
    const QList<QFont> fonts{
        weightedFont("DejaVu Sans", 12, QFont::Normal, QFont::StyleNormal),
        weightedFont("DejaVu Serif", 17, QFont::Bold, QFont::StyleItalic),
        weightedFont("DejaVu Sans Mono", 9, QFont::Light, QFont::StyleOblique),
    };
    QTemporaryDir folder;
    for (const QFont &font : fonts) {
        // The path is the same for each font, so every write must replace the previous content.
        // The inner block destroys the writing QFile, which flushes and closes it before the file
        // is opened for reading.
        const QString path = folder.filePath("font.plist");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(platform::PropertyList::write(PListCoding::pListRepresentationWithOptions(font),
                                                     platform::PropertyList::Format::Xml));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto read = PListCoding::objectWithPList<QFont>(platform::PropertyList::read(file.readAll()));
        // The result is dereferenced next, so an empty one has to end the test here.
        ASSERT_TRUE(read) << font.toString().toStdString();
        EXPECT_EQ(*read, font) << read->toString().toStdString();
    }
}

TEST(FontPListCoding, ReadingAnswersNothingForIncompleteOrUnknownFonts)
{
    // This map must be readable by itself; otherwise the refusals below would not prove that the
    // changed entry caused them.
    const QVariantMap good{{"TBFontFamily", "DejaVu Sans"}, {"TBFontSize", 10.0}, {"TBFontWeight", 400}, {"TBFontSlantAttributeName", 0}};
    ASSERT_TRUE(PListCoding::objectWithPList<QFont>(good));
    // The family is matched without regard to case and answered as installed.
    QVariantMap lower = good;
    lower.insert("TBFontFamily", "dejavu sans");
    ASSERT_TRUE(PListCoding::objectWithPList<QFont>(lower));
    EXPECT_EQ(PListCoding::objectWithPList<QFont>(lower)->family(), "DejaVu Sans");

    const QList<std::pair<QString, QVariant>> changes{
        {"TBFontFamily", QVariant()},
        {"TBFontWeight", QVariant()},
        {"TBFontSlantAttributeName", QVariant()},
        {"TBFontFamily", "No Such Family Anywhere"},
        {"TBFontWeight", 5000},
        {"TBFontSlantAttributeName", 7},
        {"TBFontWeight", "bold"},
    };
    // An invalid variant in the table stands for a missing key and removes it; a valid one
    // overwrites the good value. Starting from a new copy keeps the changes apart.
    for (const auto &[key, value] : changes) {
        QVariantMap plist = good;
        if (value.isValid())
            plist.insert(key, value);
        else
            plist.remove(key);
        platform::Error error;
        EXPECT_FALSE(PListCoding::objectWithPList<QFont>(plist, {}, &error)) << key.toStdString();
        EXPECT_TRUE(error.isNull());
    }
    // A plain string is refused even though it names a family used above, because the reader
    // expects a map.
    EXPECT_FALSE(PListCoding::objectWithPList<QFont>(QVariant("DejaVu Sans")));
}

} // namespace
