/*
 * Checks two value types: Date, a double of seconds since the start of 2001 UTC, and Error, a
 * domain and code with a dictionary of details. The date tests convert back and forth between
 * reference date, Unix time and QDateTime, then read the time from a replaced clock. The error
 * test builds nested errors and reads them back as text and as objects.
 */
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <gtest/gtest.h>

using platform::Date;
using platform::Error;

TEST(Date, ConvertsBetweenReferenceDateUnixTimeAndQDateTime)
{
    struct Case
    {
        const char *label;
        double sinceReference;
        const char *utc; // ISO text of the QDateTime
    };
    const Case cases[] = {
        {"reference date", 0, "2001-01-01T00:00:00.000Z"},
        {"unix epoch", -978307200, "1970-01-01T00:00:00.000Z"},
        {"before 2001", -86400.5, "2000-12-30T23:59:59.500Z"},
        {"after 2001", 500000000.25, "2016-11-05T00:53:20.250Z"},
    };
    for (const Case &c : cases) {
        // Each row goes out and back, through QDateTime and through Unix time. The fractions .5
        // and .25 are whole milliseconds and exact in binary, so nothing is lost on the way.
        const Date date(c.sinceReference);
        EXPECT_EQ(date.toDateTime().toString(Qt::ISODateWithMs), QString::fromLatin1(c.utc)) << c.label;
        EXPECT_DOUBLE_EQ(Date::fromDateTime(date.toDateTime()).timeIntervalSinceReferenceDate(), c.sinceReference)
            << c.label;
        EXPECT_DOUBLE_EQ(Date::fromTimeIntervalSince1970(date.timeIntervalSince1970()).timeIntervalSinceReferenceDate(),
                         c.sinceReference)
            << c.label;
    }
    // The double keeps what QDateTime cannot: a tenth of a millisecond.
    const Date precise(12.0001);
    EXPECT_NEAR(precise.addingTimeInterval(0.0002).timeIntervalSinceDate(precise), 0.0002, 1e-9);
    EXPECT_EQ(Date::fromDateTime(QDateTime()), Date());
}

TEST(Date, NowFollowsTheInstalledClock)
{
    // The manual clock counts nanoseconds since 1970: 978307200 s is the reference date, and the
    // extra 500'000'000 ns make 0.5 s. The cast keeps the product out of 32-bit arithmetic.
    auto clock = std::make_shared<platform::ManualClock>(std::int64_t(978307200) * 1'000'000'000 + 500'000'000);
    platform::Clock::install(clock);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSinceReferenceDate(), 0.5);
    clock->advance(2.0);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSinceReferenceDate(), 2.5);
    // The clock is shared by the whole process, so it must be handed back; the checks above are
    // EXPECTs, which let the test run on to this line even when they fail.
    platform::Clock::install(nullptr);
    EXPECT_GT(Date::now().timeIntervalSinceReferenceDate(), 8e8);
}

TEST(Error, DescribesItselfAndItsUnderlyingErrors)
{
    const Error cause = Error::withDescription("CauseDomain", 7, "The disk is full.");
    const Error other("OtherDomain", 8);
    const Error error("com.halvern.Test", -1100,
                      {{Error::LocalizedDescriptionKey, "Saving failed."},
                       {Error::LocalizedFailureReasonKey, "storeNotFound"},
                       {Error::UnderlyingErrorKey, cause.toVariant()},
                       {Error::MultipleUnderlyingErrorsKey, QVariantList{other.toVariant()}}});

    EXPECT_TRUE(Error().isNull());
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(error.localizedDescription(), "Saving failed.");
    EXPECT_EQ(error.localizedFailureReason(), "storeNotFound");
    EXPECT_EQ(error.underlyingError(), cause);
    // The single underlying error comes first, then those of the list.
    EXPECT_EQ(error.underlyingErrors(), (QList<Error>{cause, other}));
    EXPECT_EQ(other.localizedDescription(), QString::fromUtf8("The operation couldn\u2019t be completed. (OtherDomain error 8.)"));
    EXPECT_TRUE(error.description().startsWith("Error Domain=com.halvern.Test Code=-1100 \"Saving failed.\" UserInfo={"));
    EXPECT_TRUE(error.description().contains("Error Domain=CauseDomain Code=7")) << error.description().toStdString();

    Error out;
    // setError returns false with or without a place to store the error, which lets a failing
    // function report and return in one statement.
    EXPECT_FALSE(platform::setError(&out, cause));
    EXPECT_EQ(out, cause);
    EXPECT_FALSE(platform::setError(nullptr, cause));
}
