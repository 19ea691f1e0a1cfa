#pragma once

#include <QString>

#include <exception>
#include <memory>

class MRRoute;

// What a side panel, an import or the diary shows the user through the route document's window:
// an assistance message (a short explanation the user may turn off), a text on the status line
// under the map, an alert for an exception, the warning that a helper program is missing. The
// route document implements it; errors go through the platform document's presentError.
class MRDocumentMessaging
{
public:
    virtual ~MRDocumentMessaging() = default;

    // Assistance messages the panels show by key.
    static inline const QString CannotCloseEditorMessageKey = QStringLiteral("cannotCloseEditor");
    // Told when the user asks for a panel that this build cannot make.
    static inline const QString PanelNotAvailableMessageKey = QStringLiteral("panelNotAvailable");
    // The detail of the missing-helper warning for the route export's loader program (the
    // setting "RouteExportGPSLoaderApplication").
    static inline const QString MissingGPSLoaderDetailKey = QStringLiteral("missingGPXImportHelperDetail");

    // The message of the key, unless the user turned it off (alwaysShow shows it anyway).
    virtual void showAssistanceMessage(const QString &key) = 0;
    virtual void showAssistanceMessage(const QString &key, bool alwaysShow) = 0;
    virtual void showAlertWithException(std::exception_ptr exception) = 0;
    virtual void warnUserForMissingHelperApplication(const QString &applicationName, const QString &detailKey) = 0;

    // ---- The status line under the map ----
    enum StatusState : unsigned long {
        StatusStateNone = 0,
        StatusStateInformation = 1,
        StatusStateNextStep = 2,
        StatusStateCompleted = 3,
        StatusStateCaution = 4,
    };
    // A null text clears the line; a text less important than a recent one is dropped.
    virtual void setStatusText(const QString &text, unsigned long state) = 0;
    // The text for the current selection (or the route being laid out).
    virtual void updateStatusText() = 0;
    // The state of the route being laid out (or none).
    virtual void showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route) = 0;
};
