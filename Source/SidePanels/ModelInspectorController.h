#pragma once

#include "HVLabelGridView.h"
#include "HVLabelGridViewDelegate.h"
#include "HVWindowController.h"
#include "MainWindowChangeObserver.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class HVKeyValueObserver;
namespace platform {
class Document;
}
class QCloseEvent;

namespace platform {
class UndoManager;
}

// The application's single floating inspector: the route, section and way point selected in
// the main document, each as a group of rows of a label grid bound to the document's array
// controllers, so that the user reads and edits them in place. It follows the main window: when
// another document window becomes main, it shows that document.
//
// The window hides instead of closing; the next showInspectorForDocument() shows it again.
// Rebuilds are deferred on the main task queue: 0.5 s after a selection change, at once after a
// change of the main window or of the units. Main thread only.
class ModelInspectorController : public HVWindowController,
                                 public HVLabelGridViewDelegate,
                                 public platform::Responder,
                                 public platform::UserInterfaceValidations
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("ModelInspector");
    static inline const QString WindowLocationKey = QStringLiteral("NSPanel Location MRModelInspector");
    // The wait before a selection change rebuilds the rows, in seconds.
    static constexpr double SelectionUpdateDelay = 0.5;
    // The space of the window's frame above its content view, in points.
    static constexpr double TopInset = 15;

    using Factory = std::function<std::shared_ptr<ModelInspectorController>()>;

    ModelInspectorController();
    ~ModelInspectorController() override;

    // The one inspector, made by the factory on first use and kept until exit; nullptr while
    // there is neither one nor a factory.
    static std::shared_ptr<ModelInspectorController> sharedController();
    static void setSharedController(const std::shared_ptr<ModelInspectorController> &controller);
    static void setFactory(Factory factory);

    QString windowNibName() const override { return NibName; }

    // Loads the window, follows the document's selection, shows the window and rebuilds it.
    virtual void showInspectorForDocument(platform::Document *document);
    void showWindow(QObject *sender);
    // Stops following the document and orders the window out; the controller stays.
    void hideWindow(QObject *sender);
    bool windowShouldClose(QObject *sender);

    // ---- Rebuilding ----

    void updatePanels();
    void updateForSelectionChange();
    void updateForMainWindowChange();
    void userDefaultsDidChange(const platform::Notification &notification);

    void observeMainDocumentModelForDocument(platform::Document *document);
    void unobserveMainDocumentModel();
    platform::Document *observedDocument() const { return _observedDocument.lock().get(); }
    // The document of the application's main window, or nullptr.
    static platform::Document *mainDocument();

    // ---- Label grid ----

    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    void reloadLabelGridView(HVLabelGridView *gridView);
    void gridViewDidChangeLayoutFrame(HVLabelGridView *gridView, const QRectF &layoutFrame) override;
    void addRouteDetailsForGridView(HVLabelGridView *gridView);
    void addSectionDetailsForGridView(HVLabelGridView *gridView);
    void addWayPointDetailsForGridView(HVLabelGridView *gridView);

    // The label colours offered for sections: "value" the code, "name" the colour word, "image"
    // the swatch (a QIcon).
    const QVariantList &labelColors();
    // An 18 by 12 point swatch: a rounded rectangle from the code's frame to its fill colour.
    static QIcon imageForLabelColor(unsigned code);

    HVLabelGridView *selectionInspector() const { return _ibSelectionInspector; }
    QWidget *emptyInspector() const { return _ibEmptyInspector; }

    // ---- Undo ----

    // The observed document's undo manager, or nullptr.
    platform::UndoManager *undoManager() const;
    platform::UndoManager *windowWillReturnUndoManager(QWidget *window) const;
    void undo(QObject *sender);
    void redo(QObject *sender);
    bool validateAction(const QString &action) const;
    bool validateUserInterfaceItem(QObject *item) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    // ---- Window ----

    void saveWindowLocation();
    void restoreWindowLocation();
    // Gives the view the window's width at the top of the window and the window the view's height,
    // keeping the window's top edge.
    void resizeWindowWithContentView(QWidget *view);

    // The inspector's own table first, then the document's.
    QString localizedStringForKey(const QString &key) override;
    void dispose() override;

protected:
    void loadWindow() override;
    void awakeFromNib() override;
    void setupLocalisation() override;
    void setupBindings() override;
    void teardownBindings() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Whether the array controller of the document behind the key has a removable selection.
    bool needsGroup(const QString &controllerKey) const;
    bool needsEmptyPane() const;
    void scheduleUpdatePanels(double delay);
    QString taskSignature() const;
    // The content view of the window, which holds either the empty view or the grid.
    QWidget *containerView() const;

    QPointer<QWidget> _ibEmptyInspector;
    QPointer<HVLabelGridView> _ibSelectionInspector;
    std::optional<QVariantMap> _lastUserDefaults;
    QVariantList _labelColors;
    std::shared_ptr<HVKeyValueObserver> _wayPointsObserver;
    std::shared_ptr<HVKeyValueObserver> _sectionsObserver;
    std::shared_ptr<HVKeyValueObserver> _routesObserver;
    MainWindowChangeObserver _mainWindowObserver;
    platform::NotificationCenter::Token _userDefaultsObserver = 0;
    std::weak_ptr<platform::Document> _observedDocument;
};
