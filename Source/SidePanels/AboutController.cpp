/*
 * Builds the About window in code and fills it from the main bundle. loadWindow creates the
 * widgets and leaves the labels without text, awakeFromNib paints the background and centres the
 * window, and setupBindings writes the name, version, rights notice and credits. The last two test
 * the widget pointers before using them, so a widget that does not exist is passed over.
 */
#include "AboutController.h"

#include "HVBackgroundView.h"

#include "Platform/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace AboutControllerFile {

constexpr int WindowWidth = 440;
constexpr int WindowHeight = 480;

} // namespace AboutControllerFile

using namespace AboutControllerFile;

AboutController::AboutController()
    : HVWindowController(NibName)
{
    // A dialog of this desktop carries no menu bar.
    setShowsMainMenu(false);
}

AboutController::~AboutController() = default;

// The static is created by the first call and holds a reference for the rest of the process, so a
// caller dropping its pointer does not destroy the window. The constructor is called directly
// because std::make_shared takes no deleter.
std::shared_ptr<AboutController> AboutController::sharedInstance()
{
    // The window may not be destroyed once the application object is gone: at the end of the
    // process the shared controller is left to the system.
    static const std::shared_ptr<AboutController> shared(new AboutController, [](AboutController *controller) {
        if (QCoreApplication::instance())
            delete controller;
    });
    return shared;
}

QString AboutController::windowNibName() const
{
    return NibName;
}

// ---- The values the window shows ----

QString AboutController::build() const
{
    return platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
}

QString AboutController::copyright() const
{
    return QStringLiteral("%1").arg(platform::Bundle::main().objectForInfoDictionaryKey(CopyrightKey).toString());
}

// A missing resource and a file that cannot be opened both give an empty string, which leaves the
// credits view blank instead of reporting an error.
QString AboutController::credits() const
{
    const QString path = platform::Bundle::main().pathForResource(CreditsResourceName, CreditsResourceType);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// ---- The window ----

void AboutController::showWindow(QObject *)
{
    makeKeyAndOrderFront();
}

void AboutController::loadWindow()
{
    // The background view is the parent of the widgets below and becomes the central widget, so
    // deleting the window deletes them too.
    ibBackgroundView = new HVBackgroundView(this);
    ibBackgroundView->setObjectName(QStringLiteral("aboutBackgroundView"));
    auto *layout = new QVBoxLayout(ibBackgroundView);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(6);

    _nameLabel = new QLabel(ibBackgroundView);
    _nameLabel->setObjectName(QStringLiteral("applicationNameLabel"));
    _nameLabel->setAlignment(Qt::AlignHCenter);
    QFont nameFont = _nameLabel->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    _nameLabel->setFont(nameFont);
    layout->addWidget(_nameLabel);

    _versionLabel = new QLabel(ibBackgroundView);
    _versionLabel->setObjectName(QStringLiteral("versionLabel"));
    _versionLabel->setAlignment(Qt::AlignHCenter);
    _versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_versionLabel);
    layout->addSpacing(8);

    _creditsView = new QTextBrowser(ibBackgroundView);
    _creditsView->setObjectName(QStringLiteral("creditsView"));
    _creditsView->setOpenExternalLinks(true);
    _creditsView->setFrameShape(QFrame::NoFrame);
    // The viewport does not fill its own background, so the colour of the view behind it shows
    // through.
    _creditsView->viewport()->setAutoFillBackground(false);
    // The stretch of 1 hands spare height to the credits, while the labels keep theirs.
    layout->addWidget(_creditsView, 1);
    layout->addSpacing(8);

    _copyrightLabel = new QLabel(ibBackgroundView);
    _copyrightLabel->setObjectName(QStringLiteral("copyrightLabel"));
    _copyrightLabel->setAlignment(Qt::AlignHCenter);
    _copyrightLabel->setWordWrap(true);
    layout->addWidget(_copyrightLabel);

    setCentralWidget(ibBackgroundView);
    setWindowTitle(QStringLiteral("aboutWindowTitle"));
    resize(WindowWidth, WindowHeight);
}

void AboutController::awakeFromNib()
{
    HVWindowController::awakeFromNib();
    if (ibBackgroundView) {
        ibBackgroundView->setBackgroundColor(Qt::white);
        ibBackgroundView->setNeedsDisplay();
    }
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        // Centring uses the frame with its title bar and the screen area free of desktop panels. A
        // frame of 440 by 480 in a free area of 1920 by 1040 starts at about (740, 280).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void AboutController::setupBindings()
{
    HVWindowController::setupBindings();
    const platform::Bundle &bundle = platform::Bundle::main();
    QString name = bundle.objectForInfoDictionaryKey(platform::Bundle::NameKey).toString();
    // A bundle without a name falls back to the application name Qt knows.
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    if (_nameLabel)
        _nameLabel->setText(name);
    if (_versionLabel)
        _versionLabel->setText(localizedStringForKey(QStringLiteral("aboutVersionFormat")).arg(build()));
    if (_copyrightLabel)
        _copyrightLabel->setText(copyright());
    if (_creditsView)
        _creditsView->setHtml(credits());
}
