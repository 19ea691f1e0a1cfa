#include "HVLocalizedStringsFormatter.h"
#include "HVStringLocalizerDelegate.h"

#include <gtest/gtest.h>

namespace HVLocalizedStringsFormatterTestsFile {

// Knows German texts for two of the surface keys; any other key stays as it is.
class GermanSurfaces : public HVStringLocalizerDelegate
{
public:
    QString localizedStringForKey(const QString &key) override
    {
        if (key == QLatin1String("asphalt"))
            return QStringLiteral("Asphalt (befestigt)");
        if (key == QLatin1String("gravel"))
            return QStringLiteral("Schotter");
        return key;
    }
};

QString reportsOf(const std::function<void()> &call)
{
    testing::internal::CaptureStderr();
    call();
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

std::shared_ptr<HVLocalizedStringsFormatter> surfaces()
{
    return HVLocalizedStringsFormatter::formatterWithStrings(
        QStringList{QStringLiteral("asphalt"), QStringLiteral("gravel"), QStringLiteral("trail")},
        std::make_shared<GermanSurfaces>());
}

} // namespace HVLocalizedStringsFormatterTestsFile

using namespace HVLocalizedStringsFormatterTestsFile;

TEST(HVLocalizedStringsFormatterTests, EveryKeyRoundTripsThroughItsLocalisedText)
{
    auto formatter = surfaces();
    ASSERT_TRUE(formatter);
    // "trail" has no translation: it shows as the localiser's answer for it and reads back too.
    for (const QString &key : {QStringLiteral("asphalt"), QStringLiteral("gravel"), QStringLiteral("trail")}) {
        const QString text = formatter->stringForObjectValue(key);
        EXPECT_FALSE(text.isEmpty()) << key.toStdString();
        QVariant value;
        QString error;
        EXPECT_TRUE(formatter->getObjectValue(&value, text, &error)) << text.toStdString();
        EXPECT_EQ(value, QVariant(key));
        EXPECT_TRUE(error.isEmpty());
    }
    EXPECT_EQ(formatter->stringForObjectValue(QStringLiteral("gravel")), QStringLiteral("Schotter"));
    EXPECT_EQ(formatter->stringForObjectValue(QStringLiteral("trail")), QStringLiteral("trail"));
}

TEST(HVLocalizedStringsFormatterTests, RefusesTextsNoKeyProducedAndShowsNonKeysEmpty)
{
    auto formatter = surfaces();
    struct Case
    {
        const char *text;
    } refused[] = {{"Kopfsteinpflaster"}, {"asphalt"}, {""}, {"schotter"}};
    // The raw key "asphalt" is not its text "Asphalt (befestigt)": only localised texts read back.
    for (const Case &c : refused) {
        QVariant value = QStringLiteral("stale");
        QString error;
        EXPECT_FALSE(formatter->getObjectValue(&value, QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_FALSE(value.isValid()) << c.text;
        EXPECT_EQ(error, QStringLiteral("missing value for key"));
    }
    // The caller may not ask for the error text.
    QVariant value;
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("Beton"), nullptr));

    EXPECT_EQ(formatter->stringForObjectValue(5), QString());
    EXPECT_EQ(formatter->stringForObjectValue(QVariant()), QString());
    EXPECT_EQ(formatter->stringForObjectValue(QStringLiteral("Schotter")), QString());
}

TEST(HVLocalizedStringsFormatterTests, ReportsBadArgumentsAndGoesOn)
{
    std::shared_ptr<HVLocalizedStringsFormatter> formatter;
    QString reports = reportsOf([&] {
        formatter = HVLocalizedStringsFormatter::formatterWithStrings(
            QVariantList{QStringLiteral("gravel"), 7, QStringLiteral("asphalt")}, std::make_shared<GermanSurfaces>());
    });
    EXPECT_TRUE(reports.contains(QStringLiteral("strings contains object not of class [NSString class]")))
        << reports.toStdString();
    ASSERT_TRUE(formatter);
    // The texts are kept, the number is left out.
    EXPECT_EQ(formatter->stringForObjectValue(QStringLiteral("asphalt")), QStringLiteral("Asphalt (befestigt)"));
    EXPECT_EQ(formatter->stringForObjectValue(7), QString());

    reports = reportsOf([&] {
        EXPECT_FALSE(HVLocalizedStringsFormatter::formatterWithStrings(QStringList{QStringLiteral("gravel")}, nullptr));
    });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for delegate != nil"))) << reports.toStdString();

    reports = reportsOf([&] { EXPECT_TRUE(formatter->getObjectValue(nullptr, QStringLiteral("Schotter"), nullptr)); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for obj != nil"))) << reports.toStdString();
}

TEST(HVLocalizedStringsFormatterTests, DisposeDropsTheDelegateAndTheTexts)
{
    auto formatter = surfaces();
    EXPECT_FALSE(formatter->isInitialized());
    EXPECT_FALSE(formatter->isDisposed());
    formatter->dispose();
    EXPECT_TRUE(formatter->isDisposed());
    EXPECT_FALSE(formatter->localizationDelegate());
    EXPECT_EQ(formatter->stringForObjectValue(QStringLiteral("gravel")), QString());
    QVariant value;
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("Schotter"), nullptr));
}
