#pragma once

#include "SidePanels/MRSwitchPanelController.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace platform {
class Document;
}
class QObject;
class QPushButton;
class RouteCourseImportController;
class RouteCourseUploadController;

// The document window's route exchange pane: two buttons switch between the portal search and
// download panel (index 0) and the portal upload panel (index 1). Each panel is made the first
// time it is shown and kept for the pane's life; closing either closes the other and, once both
// are closed, the pane itself.
class RouteExchangeSwitchPanel : public MRSwitchPanelController
{
public:
    static inline const QString NibName = QStringLiteral("RouteExchangeSwitchPanel");
    static constexpr unsigned long DownloadPanelIndex = 0;
    static constexpr unsigned long UploadPanelIndex = 1;

    RouteExchangeSwitchPanel();
    ~RouteExchangeSwitchPanel() override;

    // Installs and opens the upload panel.
    virtual void showUploadPanel(QObject *sender);
    void installDownloadController();
    void installUploadController();

    void viewDidLoad() override;
    QObject *viewControllerForPanelIndex(unsigned long index) override;
    void installControllerForPanelIndex(unsigned long index) override;
    void updateForPanel(unsigned long index) override;
    void closeView(QObject *sender) override;
    void setDocument(platform::Document *document) override;
    // The pane's texts live in the strings table of its layout's name.
    QString localizedStringForKey(const QString &key) override;

    void windowControllerWillClose(HVWindowController *controller) override;
    void windowControllerDidClose(HVWindowController *controller) override;

    const std::shared_ptr<RouteCourseImportController> &downloadController() const { return _downloadController; }
    const std::shared_ptr<RouteCourseUploadController> &uploadController() const { return _uploadController; }
    QPushButton *importButton() const;
    QPushButton *uploadButton() const;

protected:
    void loadView() override;

private:
    // Whether the controller exists and is open.
    template<typename Controller>
    static bool isOpen(const std::shared_ptr<Controller> &controller);

    std::shared_ptr<RouteCourseImportController> _downloadController;
    std::shared_ptr<RouteCourseUploadController> _uploadController;
    QPointer<QPushButton> _importButton;
    QPointer<QPushButton> _uploadButton;
};
