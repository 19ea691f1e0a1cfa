#pragma once

#include "MRSwitchPanelController.h"

#include "Platform/Foundation/ErrorRecoveryAttempter.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>

class MRLayoutRoutePanelController;
class MRPanelEditorController;
class MRRoutingServiceController;
class QObject;
class QPushButton;

// The route editor pane of the document window: two buttons switch between the routing-service
// editor (panel 0, "world"), which asks a web routing service for a route between pins, and the
// layout route editor (panel 1, "local"), which lays a route over the document's own network.
// Each editor is made the first time it is shown, with the pane as its delegate, and kept for
// the pane's life; switching discards the edit of the editor left. The pane refuses to leave an
// editor in the middle of an edit and offers the user to discard it; it remembers the editor
// used last in the user defaults, and closes itself when its editors are closed.
//
// The pane carries out the recovery options of its refusal itself. Main thread only.
class RouteEditorSwitchPane : public MRSwitchPanelController,
                              public platform::ErrorRecoveryAttempter,
                              public std::enable_shared_from_this<RouteEditorSwitchPane>
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("RouteEditorSwitchPane");
    // The user default of the panel shown last, an integer; absent reads as the world panel.
    static inline const QString DefaultPanelIndexKey = QStringLiteral("RouteEditorSwitchPane defaultPanelIndex");
    static constexpr unsigned long WorldPanelIndex = 0;
    static constexpr unsigned long LocalPanelIndex = 1;

    // The refusal to leave an editor in the middle of an edit: its domain (the class name), its
    // code, the user information key of the panel asked for, and its recovery options.
    static inline const QString ErrorDomain = QStringLiteral("RouteEditorSwitchPane");
    static constexpr qint64 CannotSwitchDuringEditError = 1001;
    static inline const QString TargetPanelIndexKey = QStringLiteral("targetPanelIndex");
    enum RecoveryOption : qsizetype { CancelRecoveryOption = 0, DiscardRecoveryOption = 1 };

    RouteEditorSwitchPane();
    ~RouteEditorSwitchPane() override;

    // Shows the editor of the panel, then the buttons. Asked while the other editor is shown,
    // the switch follows the buttons' rule: an editor in the middle of an edit is left only
    // after the user chose to discard the edit.
    virtual void showWorldPanel(QObject *sender);
    virtual void showLocalPanel(QObject *sender);
    // The panel shown last; the world panel when none is stored or the stored one is invalid.
    virtual void showDefaultPanel(QObject *sender);
    static bool isValidPanelIndex(unsigned long index) { return index < 2; }

    QObject *viewControllerForPanelIndex(unsigned long index) override;
    // Discards the edit of the editor left and shows the other one.
    void installControllerForPanelIndex(unsigned long index) override;
    // Refuses, and presents the refusal with its recovery options, while the editor shown
    // cannot close.
    bool canTogglePanelViewToIndex(unsigned long index) override;
    // "discard" of the refusal: discards the edit and shows the panel the user asked for.
    bool attemptRecoveryFromError(const platform::Error &error, qsizetype optionIndex) override;
    // The buttons show the panel and the user default remembers it.
    void updateForPanel(unsigned long index) override;

    void windowControllerWillClose(HVWindowController *controller) override;
    // One editor closed takes the other along; the pane goes with the last.
    void windowControllerDidClose(HVWindowController *controller) override;
    // Closes both editors, discarding their edits, then the pane.
    void closeView(QObject *sender) override;

    // The default strings table, then "MRRouteEditor", "HelpStrings" and "MyDocument".
    QString localizedStringForKey(const QString &key) override;
    void viewDidLoad() override;
    // Keeps the views the editors show, so that the pane can let go of them.
    void installContentView(QWidget *view) override;
    void dispose() override;

    // The editors, once made.
    MRRoutingServiceController *worldController() const;
    MRLayoutRoutePanelController *localController() const;
    QPushButton *worldButton() const { return _worldButton; }
    QPushButton *localButton() const { return _localButton; }

protected:
    void loadView() override;

private:
    // Shows the panel of the index as the document's commands ask for it.
    void showPanel(unsigned long index);
    bool hasDocument() const;
    void installWorldController();
    // Makes the local editor once; tells the user when the application cannot make it.
    bool makeLocalController();
    void installLocalController();
    // The editor of the panel shown, when it is one of the two.
    MRPanelEditorController *shownEditor();
    platform::Error cannotSwitchErrorForIndex(unsigned long index);

    QPointer<QPushButton> _worldButton;
    QPointer<QPushButton> _localButton;
    std::shared_ptr<MRRoutingServiceController> _worldController;
    std::shared_ptr<MRLayoutRoutePanelController> _localController;
    // The views the editors showed in the content area; they are let go with the pane.
    QList<QPointer<QWidget>> _editorViews;
    // The attempter of the refusal the user has not answered yet; it goes with the sheet.
    std::weak_ptr<platform::ErrorRecoveryAttempter> _pendingRefusal;
};
