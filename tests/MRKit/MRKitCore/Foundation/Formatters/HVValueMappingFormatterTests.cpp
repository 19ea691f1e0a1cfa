/*
 * Checks two formatting helpers: a formatter that turns mapped values into localized texts and
 * back, and free functions that write numbers with a substitute text for zero. Formatting takes a
 * value through the mapping to its key and then through the delegate to the text shown. Parsing
 * goes the other way, but knows a localized text once the formatter has written it, so the order
 * of calls inside a test matters. Failed preconditions are reported on stderr, which is why some
 * calls run with that stream captured.
 */
#include "HVMapping.h"
#include "HVStringLocalizerDelegate.h"
#include "HVValueMappingFormatter.h"
#include "NumberFormatter+MRKitAdditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Answers German texts for the colour keys it knows.
class GermanColours : public HVStringLocalizerDelegate
{
public:
    // A key without a German text comes back unchanged.
    QString localizedStringForKey(const QString &key) override
    {
        if (key == QLatin1String("red"))
            return QStringLiteral("Rot");
        if (key == QLatin1String("green"))
            return QStringLiteral("Grün");
        return key;
    }
};

// Builds a new mapping at each call, so a test can add entries without changing another's.
std::shared_ptr<HVMapping> colours()
{
    auto mapping = HVMapping::mapping();
    mapping->insertLeftValue(1, QStringLiteral("red"));
    mapping->insertLeftValue(2, QStringLiteral("green"));
    return mapping;
}

// Runs the call to its end and returns what it wrote to stderr. Captures can't be nested, so the
// call must not start one itself.
QString reportsOf(const std::function<void()> &call)
{
    testing::internal::CaptureStderr();
    call();
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

TEST(HVValueMappingFormatterTests, FormatsThroughTheDelegateAndParsesBack)
{
    auto formatter = HVValueMappingFormatter::formatterWithValueMapping(colours(), std::make_shared<GermanColours>());
    ASSERT_TRUE(formatter);
    EXPECT_TRUE(formatter->isInitialized());
    EXPECT_EQ(formatter->stringForObjectValue(1), QStringLiteral("Rot"));
    // Neither a value missing from the mapping nor a null value is an error; both give an empty
    // text.
    EXPECT_EQ(formatter->stringForObjectValue(3), QString());
    EXPECT_EQ(formatter->stringForObjectValue(QVariant()), QString());

    QVariant value;
    // "Rot" can be read back because formatting 1 above produced it.
    EXPECT_TRUE(formatter->getObjectValue(&value, QStringLiteral("Rot"), nullptr, nullptr));
    EXPECT_EQ(value, QVariant(1));
    // A raw key parses although "Grün" was never written.
    EXPECT_TRUE(formatter->getObjectValue(&value, QStringLiteral("green"), nullptr, nullptr));
    EXPECT_EQ(value, QVariant(2));
    platform::Error error;
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("Grün"), nullptr, &error));
    EXPECT_EQ(error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("missing value for key"));
    QString description;
    // This overload hands out the message as plain text instead of an error object.
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("blue"), &description));
    EXPECT_EQ(description, QStringLiteral("missing value for key"));
}

TEST(HVValueMappingFormatterTests, CreationChecksAndDispose)
{
    std::shared_ptr<HVValueMappingFormatter> none;
    QString reports = reportsOf([&] { none = HVValueMappingFormatter::initWithValueMapping(nullptr, std::make_shared<GermanColours>()); });
    EXPECT_FALSE(none);
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for mapping != nil"))) << reports.toStdString();
    reports = reportsOf([&] { none = HVValueMappingFormatter::initWithValueMapping(colours(), nullptr); });
    EXPECT_FALSE(none);
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for delegate != nil"))) << reports.toStdString();

    auto mapping = colours();
    // A right value that isn't a string is reported but doesn't stop creation, unlike a null
    // mapping or delegate.
    mapping->insertLeftValue(3, 42);
    std::shared_ptr<HVValueMappingFormatter> formatter;
    auto delegate = std::make_shared<GermanColours>();
    reports = reportsOf([&] { formatter = HVValueMappingFormatter::initWithValueMapping(mapping, delegate); });
    ASSERT_TRUE(formatter);
    EXPECT_TRUE(reports.contains(QStringLiteral("[mapping allRightKeys] contains object not of class [NSString class]")))
        << reports.toStdString();

    // Formatting first makes "Rot" a text that would parse, so the refusal after dispose shows
    // that it was forgotten.
    formatter->stringForObjectValue(1);
    // Once the test's own pointer is reset, the weak pointer can expire only if dispose lets go of
    // the delegate.
    const std::weak_ptr<GermanColours> watched = delegate;
    delegate.reset();
    formatter->dispose();
    EXPECT_TRUE(formatter->isDisposed());
    EXPECT_TRUE(watched.expired());
    QVariant value;
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("Rot"), nullptr, nullptr));
    EXPECT_EQ(formatter->mapping(), mapping);
}

TEST(NumberFormatterMRKitAdditionsTests, RoundedIntegersWithAZeroText)
{
    using namespace MRKitAdditions;
    EXPECT_EQ(integerStringFromDouble(141.6, QStringLiteral("-")), QStringLiteral("142"));
    EXPECT_EQ(integerStringFromDouble(0, QStringLiteral("-")), QStringLiteral("-"));
    // Negative zero compares equal to zero and gets the zero text, while NaN equals nothing and is
    // written as a number.
    EXPECT_EQ(integerStringFromDouble(-0.0, QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(integerStringFromDouble(std::nan(""), QStringLiteral("-")), QStringLiteral("nan"));
    // The zero text is applied to each half on its own: 142 stays a number and 0 becomes "-".
    EXPECT_EQ(compoundIntegerStringFromDouble(142, 0, QStringLiteral("/"), QStringLiteral("-")), QStringLiteral("142/-"));
    auto formatter = formatterWithFormat(QStringLiteral("#,##0.0"));
    EXPECT_EQ(stringFromDouble(*formatter, 1234.56), QStringLiteral("1,234.6"));
}

} // namespace
