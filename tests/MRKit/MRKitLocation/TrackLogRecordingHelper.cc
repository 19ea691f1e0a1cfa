// Records a simulated course into the track-log store of the current HOME until it is killed.
// Each fix the recorder has saved reaches the shared user location after its save; the helper
// prints "saved <latitude>" for each, so that the test knows which fixes the store must hold
// after a SIGKILL (which no handler sees).
//
// With "--shared-quit-after N" it records with the process's shared recorder instead and quits
// as an application does (leaving main, so that what lives until exit is torn down) once N fixes
// are saved, with the recording still running.

#include "HVCourseRecordingManager.h"
#include "HVUserLocation.h"

#include "GeoLocationTrack.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QList<platform::Location> locations;
    for (int second = 0; second <= 3600; ++second)
        locations.append(platform::Location({47.0 + second * 0.000009, 8.0}, 400, 5, 3, platform::Date(800000000 + second)));
    const QStringList arguments = application.arguments();
    const qsizetype quitOption = arguments.indexOf(QStringLiteral("--shared-quit-after"));
    const int quitAfter = quitOption >= 0 ? arguments.value(quitOption + 1).toInt() : 0;
    const auto recorder = quitOption >= 0 ? HVCourseRecordingManager::sharedCourseRecordingManager()
                                          : std::make_shared<HVCourseRecordingManager>();
    recorder->setSimulationTrack(GeoLocationTrack::trackWithLocations(locations, QStringLiteral("Simulation")));
    recorder->startRecordingWithContext({});
    std::optional<double> printed;
    int savedCount = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto location = HVUserLocation::sharedUserLocation()->location();
        if (location && (!printed || *printed != location->coordinate().latitude)) {
            printed = location->coordinate().latitude;
            std::printf("saved %.9f\n", *printed);
            std::fflush(stdout);
            if (quitAfter > 0 && ++savedCount >= quitAfter)
                application.quit();
        }
    });
    poll.start(5);
    return application.exec();
}
