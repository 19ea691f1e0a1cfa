// Runs one sync session between two folders (arguments: left folder, right folder, journal
// file) whose coordinator carries out one change every 40 ms, printing "committed <signature>"
// after each that is not an identity, until it is killed. Its source is named .cc so that the test executable's glob
// leaves it out.

#include "SyncTestSupport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 2;
    const auto left = synctest::folderClient(arguments.at(1));
    const auto right = synctest::folderClient(arguments.at(2));
    const auto coordinator = std::make_shared<synctest::FolderCoordinator>(arguments.at(3), 40);
    coordinator->onCommitted = [](const HVSyncChange &change) {
        if (change.type() == HVSyncOperationIdentity)
            return;
        std::printf("committed %s\n", qPrintable(change.signature()));
        std::fflush(stdout);
    };
    const auto session = synctest::session(left, right, coordinator, HVSyncSessionPolicyBothWays,
                                           HVSyncSessionDeleteRuleBothWays);
    session->synchronize([](const platform::Error &) {
        std::printf("done\n");
        std::fflush(stdout);
    });
    return application.exec();
}
