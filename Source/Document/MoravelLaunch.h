#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class AppController;
class QMenu;

// The program's start, in the order the program needs it, shared by main() and the window tests
// (which drive the same application object, menu and windows). Main thread only.
class MoravelLaunch
{
public:
    struct Options
    {
        // One instance per user: a later launch hands its files to the running one and ends.
        bool singleInstance = true;
        // Unless debugging, standard error goes to the trimmed log file.
        bool useLogFile = true;
        // The map views' tiles come from the network pipeline; a test installs its own instead.
        bool installTilesPipeline = true;
        // The user's position comes from the fixed coordinate of the settings, else from the
        // desktop's positioning service; a test installs its own source instead.
        bool installLocationSource = true;
        // The files and links handed over at launch; the command line when not given.
        std::optional<QStringList> arguments;
    };

    MoravelLaunch() = delete;

    // Before the application object exists: the debug flag from the environment
    // ("NSDebugEnabled=YES").
    static void prepareProcess();

    // With the application object made: names, log file, the single instance, the shared
    // services, the application controller with the main menu and the document types, then
    // launching finishes (the last or the default document opens). Answers the controller, or
    // nullptr when a running instance took over this launch's files and the process should end.
    static std::shared_ptr<AppController> launch(const Options &options);
    static std::shared_ptr<AppController> launch() { return launch(Options{}); }

    // The main menu as the layout resource "MainMenu.json" describes it, not yet localised;
    // nullptr (the reason logged) when the layout cannot be read.
    static QMenu *loadMainMenu();

    // After the event loop ended: stops listening for later launches and lets the controller go.
    static void finish();
};
