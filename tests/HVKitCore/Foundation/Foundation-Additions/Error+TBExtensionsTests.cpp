/*
 * These tests pin down how errors are built, merged and classified by the TBExtensions functions,
 * working from small sample errors and reading back domain, code, description and user info.
 * Factories turn a format and arguments into an error; the ensure functions then take possibly
 * null or plain errors and add an origin, a context or a generic replacement. Origin and context
 * travel as user info entries, so most checks look for a key that must be present or absent. The
 * test of a missing origin also reads standard error, where the report appears.
 */
#include "Error+TBExtensions.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

using platform::Error;
using namespace TBExtensions;

namespace {

// The user info holds a description and no origin, so a test can tell whether a later call added
// one.
Error someError(qint64 code)
{
    return Error(QStringLiteral("test.domain"), code, {{Error::LocalizedDescriptionKey, QStringLiteral("x")}});
}

} // namespace

TEST(ErrorTBExtensions, CoreFactoryFormatsTranslatesAndKeepsAffectedObject)
{
    // No affected object is given here, and the key is then missing altogether rather than present
    // with an empty value.
    const Error plain = errorWithDomain(TBErrorDomain, 7, QStringLiteral("Could not read %1 (%2)"),
                                        QStringLiteral("a.gpx"), 42);
    EXPECT_EQ(plain.domain(), QStringLiteral("net.tamberlo.TBFoundation.ErrorDomain"));
    EXPECT_EQ(plain.code(), 7);
    EXPECT_EQ(plain.localizedDescription(), QStringLiteral("Could not read a.gpx (42)"));
    EXPECT_FALSE(plain.userInfo().contains(TBAffectedObjectErrorKey));

    const TBLocalizationContext german = [](const QString &format) {
        return format == QStringLiteral("Missing %1") ? QStringLiteral("%1 fehlt") : format;
    };
    // The context receives the raw format before the arguments go in: "Missing %1" becomes "%1
    // fehlt", then "Datei fehlt". Translating the finished text would hand "Missing Datei" to the
    // lambda, which returns unknown text unchanged.
    const Error translated = errorWithDomain(TBErrorDomain, 1, german, QStringLiteral("Missing %1"), "Datei");
    EXPECT_EQ(translated.localizedDescription(), QStringLiteral("Datei fehlt"));

    const Error affected = errorWithDomain(QStringLiteral("d"), 2, QVariant(QStringLiteral("the track")),
                                           TBLocalizationContext(), QStringLiteral("bad"), {});
    EXPECT_EQ(affected.userInfo().value(TBAffectedObjectErrorKey).toString(), QStringLiteral("the track"));

    // An argument that itself holds a placeholder is not expanded again.
    EXPECT_EQ(formattedText(QStringLiteral("%1 and %2, %3"), {QStringLiteral("%2"), QStringLiteral("b")}),
              QStringLiteral("%2 and b, %3"));
}

TEST(ErrorTBExtensions, EnsureErrorWithErrorsMergesByCount)
{
    // With no errors at all the caller still gets a generic failure, and its origin keeps just the
    // last path component and the line.
    const Error none = ensureErrorWithErrors({}, QStringLiteral("/src/Model/Importer.cpp:12"));
    EXPECT_EQ(none.domain(), TBErrorDomain);
    EXPECT_EQ(none.code(), 60);
    EXPECT_EQ(none.localizedDescription(), QStringLiteral("The operation failed"));
    EXPECT_EQ(none.userInfo().value(TBErrorOriginErrorKey).toString(), QStringLiteral("Importer.cpp:12"));

    const Error one = someError(5);
    // A lone error passes through untouched: even the origin given by the caller is not added to
    // it.
    const Error single = ensureErrorWithErrors({one}, QStringLiteral("/src/a.cpp:1"));
    EXPECT_EQ(single, one);
    EXPECT_FALSE(single.userInfo().contains(TBErrorOriginErrorKey));

    const QList<Error> three{someError(1), someError(2), someError(3)};
    // Several errors become one wrapper that carries the origin, and the originals come back from
    // it in their order.
    const Error merged = ensureErrorWithErrors(three, QStringLiteral("/src/b.cpp:9"));
    EXPECT_EQ(merged.code(), 60);
    EXPECT_EQ(merged.localizedDescription(), QStringLiteral("The operation failed with multiple errors"));
    EXPECT_EQ(merged.userInfo().value(TBErrorOriginErrorKey).toString(), QStringLiteral("b.cpp:9"));
    EXPECT_EQ(underlyingErrors(merged), three);
}

TEST(ErrorTBExtensions, EnsureErrorOriginMarksOnceAndOnlyErrors)
{
    // A null pointer and a null error both answer false, and the null error stays null, so marking
    // an origin cannot turn a success into a failure.
    EXPECT_FALSE(ensureErrorOrigin(nullptr, TB_ERROR_ORIGIN));
    Error empty;
    EXPECT_FALSE(ensureErrorOrigin(&empty, TB_ERROR_ORIGIN));
    EXPECT_TRUE(empty.isNull());

    // Marking changes the error in place: domain, code and description must survive while origin
    // and context are added.
    Error error = someError(4);
    EXPECT_TRUE(ensureErrorOrigin(&error, QStringLiteral("/x/First.cpp:10"), QVariant(QStringLiteral("ctx"))));
    EXPECT_EQ(error.domain(), QStringLiteral("test.domain"));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("x"));
    EXPECT_EQ(error.userInfo().value(TBErrorOriginErrorKey).toString(), QStringLiteral("First.cpp:10"));
    EXPECT_EQ(error.userInfo().value(TBErrorContextErrorKey).toString(), QStringLiteral("ctx"));

    // The first origin wins.
    const Error before = error;
    EXPECT_TRUE(ensureErrorOrigin(&error, QStringLiteral("/x/Second.cpp:20")));
    EXPECT_EQ(error, before);

    // Unlike ensureErrorOrigin, ensureError replaces a null error with the generic one. The macro
    // yields this file's name and the current line, so the check stops at the colon and survives
    // moved lines.
    const Error generic = ensureError(Error(), TB_ERROR_ORIGIN, QVariant(QStringLiteral("while saving")));
    EXPECT_EQ(generic.code(), 60);
    EXPECT_EQ(generic.localizedDescription(), QStringLiteral("The operation failed"));
    EXPECT_TRUE(generic.userInfo().value(TBErrorOriginErrorKey).toString().startsWith(
        QStringLiteral("Error+TBExtensionsTests.cpp:")));
    EXPECT_EQ(generic.userInfo().value(TBErrorContextErrorKey).toString(), QStringLiteral("while saving"));
    EXPECT_FALSE(ensureError(Error(), TB_ERROR_ORIGIN).userInfo().contains(TBErrorContextErrorKey));
    EXPECT_EQ(ensureError(error), error);
}

TEST(ErrorTBExtensions, MissingOriginIsReported)
{
    // The capture has to exist before the call, or the report would go past it. An empty origin is
    // reported, yet the merged error is still returned.
    OutputCapture capture;
    const Error merged = ensureErrorWithErrors({}, QString());
    EXPECT_EQ(merged.code(), 60);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for origin"));
}

TEST(ErrorTBExtensions, DomainTests)
{
    struct Case
    {
        QString domain;
        qint64 code;
        bool noSuchFile;
        bool cancelled;
    };
    // The code alone does not decide: 4 and 260 mean a missing file in the Cocoa domain but not in
    // the POSIX or another domain, and 3072 means cancelled there but not in TBErrorDomain.
    const Case cases[] = {
        {Error::CocoaDomain, 4, true, false},     {Error::CocoaDomain, 260, true, false},
        {Error::PosixDomain, 4, false, false},    {QStringLiteral("other"), 260, false, false},
        {Error::CocoaDomain, 3072, false, true},  {TBErrorDomain, 3072, false, false},
    };
    for (const Case &c : cases) {
        const Error error(c.domain, c.code);
        EXPECT_EQ(isNoSuchFileError(error), c.noSuchFile) << c.domain.toStdString() << c.code;
        EXPECT_EQ(isUserCancelledError(error), c.cancelled) << c.domain.toStdString() << c.code;
        EXPECT_EQ(isInCocoaDomain(error), c.domain == Error::CocoaDomain);
    }
    const Error cancelled = userCancelledErrorWithFormat(QStringLiteral("Import of %1 files cancelled"), 3);
    EXPECT_TRUE(isUserCancelledError(cancelled));
    EXPECT_EQ(cancelled.localizedDescription(), QStringLiteral("Import of 3 files cancelled"));
}
