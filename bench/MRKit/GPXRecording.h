#pragma once

// A recorded track as a GPX 1.1 file with elevation and time per point, written once per size
// into a temporary folder and shared by the benchmarks that read it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace gpxrecording {

struct Recording
{
    QTemporaryDir folder;
    QString path;
};

// A walk northwards and back with a point every second, as a device records it.
inline const Recording &recording(int points)
{
    static std::map<int, Recording> made;
    Recording &recording = made[points];
    if (recording.path.isEmpty() && recording.folder.isValid()) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\">\n"
                          "<metadata><name>Recording</name><time>2020-05-01T08:00:00Z</time></metadata>\n"
                          "<trk><name>Walk</name><trkseg>\n";
        text.reserve(points * 96);
        for (int i = 0; i < points; ++i) {
            const double latitude = 46.9 + 0.00001 * double(i % 20000) * (i / 20000 % 2 ? -1 : 1);
            const double longitude = 7.4 + 0.000005 * double(i);
            const double elevation = 540 + 20 * std::sin(double(i) / 300);
            const int seconds = i % 60, minutes = i / 60 % 60, hours = 8 + i / 3600;
            text += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2020-05-%4T%5:%6:%7Z</time></trkpt>\n")
                        .arg(latitude, 0, 'f', 7)
                        .arg(longitude, 0, 'f', 7)
                        .arg(elevation, 0, 'f', 1)
                        .arg(1 + hours / 24, 2, 10, QLatin1Char('0'))
                        .arg(hours % 24, 2, 10, QLatin1Char('0'))
                        .arg(minutes, 2, 10, QLatin1Char('0'))
                        .arg(seconds, 2, 10, QLatin1Char('0'))
                        .toUtf8();
        }
        text += "</trkseg></trk>\n</gpx>\n";
        const QString path = recording.folder.filePath(QStringLiteral("recording.gpx"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
            recording.path = path;
    }
    return recording;
}

} // namespace gpxrecording
