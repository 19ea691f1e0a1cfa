/*
 * Changes the case of texts by the default locale's rules and writes colours as text. Capitalizing
 * walks over alternating runs of white space and other characters, while the colour form is chosen
 * by the number of components. The functions are independent of each other and keep no state.
 */
#include "String+SDKAvailability.h"

#include "HVDebug.h"

#include "Platform/Graphics/Color.h"

#include <QLocale>

namespace SDKAvailability {

QString env_localizedUppercaseString(const QString &string)
{
    return QLocale().toUpper(string);
}

QString env_localizedCapitalizedString(const QString &string)
{
    // A word is what lies between white space: its first character goes to upper case, the
    // rest to lower case.
    const QLocale locale;
    QString result;
    result.reserve(string.size());
    qsizetype start = 0;
    while (start < string.size()) {
        qsizetype end = start;
        const bool space = string.at(start).isSpace();
        while (end < string.size() && string.at(end).isSpace() == space)
            ++end;
        const QString run = string.mid(start, end - start);
        // White space is copied unchanged, so the spacing of the text survives.
        if (space) {
            result += run;
        } else {
            // A character outside the basic plane takes two code units; cutting between them would
            // keep it from being upper-cased.
            const qsizetype first = run.at(0).isHighSurrogate() ? 2 : 1;
            result += locale.toUpper(run.left(first)) + locale.toLower(run.mid(first));
        }
        start = end;
    }
    return result;
}

QString stringRepresentationWithColor(const QColor &color, platform::Error *)
{
    if (!color.isValid()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("color")));
        return {};
    }
    // The suffix brings its own comma, and an opaque colour gets none; both forms below close the
    // bracket after it.
    const QString alpha = color.alphaF() < 1.0f ? QString::asprintf(",%1.4f", double(color.alphaF())) : QString();
    switch (platform::numberOfComponents(color)) {
    case 4: {
        const QColor rgb = color.toRgb();
        // Channels run from 0 to 1 and are scaled to 0 to 255, then rounded to whole numbers.
        return QString::asprintf("rgba(%.0f,%.0f,%.0f", double(rgb.redF()) * 255.0, double(rgb.greenF()) * 255.0,
                                 double(rgb.blueF()) * 255.0)
               + alpha + QLatin1Char(')');
    }
    case 2:
        return QString::asprintf("white(%.3f", double(color.valueF())) + alpha + QLatin1Char(')');
    default:
        return {};
    }
}

} // namespace SDKAvailability
