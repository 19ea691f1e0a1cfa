#pragma once

#include "MRPanelController.h"
#include "MRRouteDocumentInterfaces.h"

#include "HVActionToolbarDelegate.h"
#include "HVWindowController.h"

#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/UserInterfaceValidations.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class HVActionToolbar;
class MapView;
class MRModelController;
class QAction;
class QLabel;

namespace platform {
class Error;
}

// The base of the side-panel editors of the document window. A panel is a window controller
// whose layout supplies a content view rather than a window: opening hands the view to the
// delegate (the document's pane stack, or a switch panel's content area), while the panel's
// commands live in an action toolbar laid over the bottom of the map view.
//
// Subclasses name their layout by overriding windowNibName(), which also names the strings
// table of their texts, and install their toolbar from setupViews(). Main thread only.
class MRPanelEditorController : public HVWindowController,
                                public MRPanelController,
                                public HVActionToolbarDelegate,
                                public platform::Responder,
                                public platform::MenuItemValidation
{
    Q_OBJECT

public:
    // The platform's autoresizing bit of a view pinned at its top edge, the only layout in which
    // a label can be fitted to its text.
    static constexpr unsigned ViewMaxYMargin = 32;
    // Sizes of a text field's cell, as the widget property "controlSize" holds them.
    enum ControlSize : unsigned { RegularControlSize = 0, SmallControlSize = 1, MiniControlSize = 2 };

    static inline const QString OpenAction = QStringLiteral("open:");
    static inline const QString AdvanceAction = QStringLiteral("advance:");
    static inline const QString ShowHelpForHelpButtonAction = QStringLiteral("showHelpForHelpButton:");

    // A delegate that is a document also becomes the panel's document.
    explicit MRPanelEditorController(HVWindowControllerDelegate *delegate = nullptr);
    ~MRPanelEditorController() override;

    // A new panel of the class; its layout is built when its content view is first asked for.
    template<typename Panel>
    static std::shared_ptr<Panel> paneControllerWithDelegate(HVWindowControllerDelegate *delegate)
    {
        return std::make_shared<Panel>(delegate);
    }

    bool isClosed() const override { return HVWindowController::isClosed(); }

    // The sender is not looked at.
    virtual void open(QObject *sender);
    // Hands the content view to the delegate and marks the panel open.
    void installContentView();
    // Makes the view the content view and installs it (a step of a multi-step panel).
    void installPanel(QWidget *panel);
    // Moves a multi-step panel to its next step; nothing here.
    virtual void advance(QObject *sender);
    // Tells a delegate that tracks its editors, clears the document's preview route and closes
    // as a window controller (which does nothing more when already closed).
    void close() override;
    void dispose() override;

    // ---- Action toolbar ----

    HVActionToolbar *toolbarView() const;
    // Nothing here; subclasses add their items.
    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    // No item is enabled here; subclasses enable theirs.
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    void validateActionToolbar();
    // A new toolbar with the panel as its delegate, shown over the bottom of the map view.
    void installActionToolbar();
    void removeActionToolbar();

    // ---- Actions and menus ----

    // Whether the item's target, or the panel for an item without one, performs its action.
    bool validateMenuItem(QAction *item) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    // Hands the button on to the application delegate, whose help table the button's tag selects.
    void showHelpForHelpButton(QObject *sender);
    // The document's answer; false without a document.
    virtual bool presentError(const platform::Error &error);
    // A modal alert titled with the key's text, telling the text of the key followed by
    // "Detail", with one default button.
    void showAlertWithMessage(const QString &messageKey);
    // Fits the label's height to its text, keeping its top edge where it is, and gives the height
    // it gained or lost to the view below it. The layout must be ViewMaxYMargin.
    void updateLayoutDependencyForTextView(QLabel *textView, QWidget *alignView, unsigned layout);

    // ---- The document ----

    // The route document the panel serves; nullptr without one.
    MRRouteDocumentInterfaces routeDocument() const;
    std::shared_ptr<MRModelController> modelController() const;
    MapView *mapView() const;

protected:
    void setupLocalisation() override;
    // Lets the panel perform an action by name (and enables the menu items that send it).
    void registerAction(const QString &action, std::function<void(QObject *sender)> handler);

private:
    void disposeToolbar();

    QPointer<HVActionToolbar> _toolbarView;
    QHash<QString, std::function<void(QObject *sender)>> _actions;
};
