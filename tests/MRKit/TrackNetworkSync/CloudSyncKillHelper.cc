// Syncs the track-network store of the first argument with the cloud database at the second
// argument (address, then user; the password comes in the environment variable
// MORAVEL_CLOUD_PASSWORD, never on the command line), landmarks first, then routes, the way
// the tests then kill it. The third argument says how it runs:
//   run            to the end; prints "done <domain> <code>" ("done none 0" for success)
//   before-modify  prints "before-modify" when the first upload is about to be sent and then
//                  waits there until it is killed
//   progress       as run, printing "progress <items left>" whenever the manager reports
// Its source is named .cc so that the test executable's glob leaves it out.

#include "TNCloudSyncDevice.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5)
        return 2;
    const QString mode = arguments.at(4);
    platform::UserDefaults::standard().setObject(arguments.at(2), platform::CloudContainer::AddressDefaultsKey);
    platform::UserDefaults::standard().setObject(arguments.at(3), platform::CloudContainer::UserDefaultsKey);
    auto secrets = std::make_shared<platform::MemorySecretStore>();
    secrets->writePassword(platform::CloudContainer::SecretService, arguments.at(3),
                           qEnvironmentVariable("MORAVEL_CLOUD_PASSWORD"));
    platform::SecretStore::setShared(secrets);

    TNCloudSyncDevice device(arguments.at(1));
    if (!device.isOpen()) {
        std::printf("not opened %s\n", qPrintable(device.openError.description()));
        return 3;
    }
    const auto configuration = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
    const platform::Error error = device.sync(configuration, [&](TNCloudKitSyncManager &manager) {
        if (mode == QLatin1String("before-modify")) {
            manager.performAtMoment(0, [] {
                std::printf("before-modify\n");
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::hours(1));
            });
        } else if (mode == QLatin1String("progress")) {
            manager.setSyncProgressBlock([](unsigned long count) {
                std::printf("progress %lu\n", count);
                std::fflush(stdout);
            });
        }
    });
    configuration->dispose();
    std::printf("done %s %lld\n", error ? qPrintable(error.domain()) : "none", static_cast<long long>(error.code()));
    std::fflush(stdout);
    return 0;
}
