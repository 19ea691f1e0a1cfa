#pragma once

#include "HVBackgroundView.h"
#include "HVWindowController.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

#include <memory>

// The About window: the application's name, its version, the rights notice of its bundle and
// the credits. One shared controller, made on first use and kept for the life of the process;
// closing the window only hides it. Main thread only.
class AboutController : public HVWindowController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("About");
    // The bundle's rights notice in its information dictionary.
    static inline const QString CopyrightKey = QStringLiteral("NSHumanReadableCopyright");
    // The credits among the main bundle's resources; rich text is HTML here.
    static inline const QString CreditsResourceName = QStringLiteral("Credits");
    static inline const QString CreditsResourceType = QStringLiteral("html");

    AboutController();
    ~AboutController() override;

    static std::shared_ptr<AboutController> sharedInstance();

    QString windowNibName() const override;

    // The main bundle's short version.
    QString build() const;
    // The main bundle's rights notice; empty when it has none.
    QString copyright() const;
    // The credits as HTML; empty when the resource is missing.
    QString credits() const;

    // Shows the window in front, its widgets built first.
    void showWindow(QObject *sender);

    HVBackgroundView *backgroundView() const { return ibBackgroundView; }
    QLabel *nameLabel() const { return _nameLabel; }
    QLabel *versionLabel() const { return _versionLabel; }
    QLabel *copyrightLabel() const { return _copyrightLabel; }
    QTextBrowser *creditsView() const { return _creditsView; }

protected:
    void loadWindow() override;
    void awakeFromNib() override;
    void setupBindings() override;

private:
    QPointer<HVBackgroundView> ibBackgroundView;
    QPointer<QLabel> _nameLabel;
    QPointer<QLabel> _versionLabel;
    QPointer<QLabel> _copyrightLabel;
    QPointer<QTextBrowser> _creditsView;
};
