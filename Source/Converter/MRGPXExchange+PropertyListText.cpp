#include "MRGPXExchange.h"

#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

namespace {

// A quoted string of the old text form. Its reader takes everything between the quotes as it
// stands but for backslash escapes, so only the quote, the backslash and control characters
// need one; other characters, non-ASCII ones included, go into the UTF-8 text as they are.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QString::asprintf("\\U%04x", unsigned(c.unicode()));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace

QString MRGPXExchange::getPlistForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route)
        return {};
    MRTrack::TrackPoints points;
    if (const auto &workout = route->workout())
        points = workout->workoutPoints();
    if (points.isEmpty())
        points = route->arrangedRoutePoints();
    QString name = route->name();
    if (name.isEmpty())
        name = route->identifier();

    // asprintf writes numbers in the C locale whatever the user's locale is.
    QString text = QStringLiteral("{\n\t name = %1;\n\t trackPoints = (\n").arg(quoted(name));
    for (const auto &point : points) {
        text += QString::asprintf("\t\t {\n\t\t\t lat = %f;\n\t\t\t lon = %f;\n\t\t\t alt = %f;\n\t\t\t time = %f;\n"
                                  "\t\t\t cumulativeDistance = %f;\n",
                                  point->latitude(), point->longitude(), point->altitude(), point->time(),
                                  point->distance());
        if (const auto *sample = dynamic_cast<const MRWorkoutPoint *>(point.get()))
            text += QString::asprintf("\t\t\t heartRate = %llu;\n\t\t\t cadence = %llu;\n\t\t\t calories = %llu;\n",
                                      static_cast<unsigned long long>(sample->heartRate()),
                                      static_cast<unsigned long long>(sample->cadence()),
                                      static_cast<unsigned long long>(sample->calories()));
        text += QStringLiteral("\t\t },\n");
    }
    text += QStringLiteral("\t );\n}\n");
    return text;
}
