// The layout route, which the user lays out on the map click by click, and the default names of
// routes.

#include "MRRouteController.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "LocalizedLengthTransformer.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

// Control and format characters (Cc, Cf) at the ends of a text, as pasted names bring them.
bool isControlCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString trimmedControlCharacters(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlCharacter(text.at(begin)))
        ++begin;
    while (end > begin && isControlCharacter(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The first character of a word, a surrogate pair kept whole.
QString firstCharacter(const QString &word)
{
    if (word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return word.left(2);
    return word.left(1);
}

} // namespace

// ---- Default route names ----

QString MRRouteController::defaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name)
{
    if (!route)
        return QString();

    QString base;
    if (!name.isEmpty())
        base = name;
    else if (const auto &start = route->startWayPoint(); start && !start->name().isEmpty())
        base = start->name();

    base = trimmedControlCharacters(platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(base));

    // One word stays whole; of several, the initials make the prefix, and the empty words that
    // runs of blanks leave are passed over.
    const QStringList parts = base.split(QLatin1Char(' '));
    QString prefix;
    if (parts.size() < 2) {
        prefix = base;
    } else {
        for (const QString &part : parts) {
            if (!part.isEmpty())
                prefix += firstCharacter(part).toUpper();
        }
    }

    const double distance = LocalizedLengthTransformer::localizedDistanceTransformer()->transformedFloat(route->distance());
    // Rounded as the C library does, independent of the user's locale: no decimal point.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", distance * 10.0);
    return prefix + QString::fromLatin1(digits);
}

bool MRRouteController::routeHasDefaultName(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return false;
    return route->name() == defaultNameForRoute(route, QString());
}

void MRRouteController::setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route)
{
    setDefaultNameForRoute(route, QString());
}

void MRRouteController::setDefaultNameForRoute(const std::shared_ptr<MRRoute> &route, const QString &name)
{
    if (route)
        route->setName(defaultNameForRoute(route, name));
}
