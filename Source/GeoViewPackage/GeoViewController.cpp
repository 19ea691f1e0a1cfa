#include "GeoViewController.h"

#include "GeoFormatter.h"
#include "GeoView.h"
#include "HVApplicationLocalizer.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

// The keys of the picker, as the bindings of the window and of the geo view see them. The face
// is a shared platform object, which the controller (a widget owned by no shared pointer) cannot
// be; it forgets the controller when the window goes, and then answers nothing.
class GeoViewController::KeyValueFace : public platform::Object
{
public:
    explicit KeyValueFace(GeoViewController *controller) : _controller(controller) {}

    GeoViewController *controller() const { return _controller; }
    void detach() { _controller = nullptr; }

    QString geoLocation() const { return _controller ? _controller->geoLocation() : QString(); }
    void setGeoLocation(const QString &text)
    {
        if (_controller)
            _controller->setGeoLocation(text);
    }
    double longitude() const { return _controller ? _controller->longitude() : 0; }
    void setLongitude(double longitude)
    {
        if (_controller)
            _controller->setLongitude(longitude);
    }
    double latitude() const { return _controller ? _controller->latitude() : 0; }
    void setLatitude(double latitude)
    {
        if (_controller)
            _controller->setLatitude(latitude);
    }

private:
    QPointer<GeoViewController> _controller;
};

namespace GeoViewControllerFile {

// The controller's setters announce their changes themselves; a change of either coordinate is a
// change of the text and the other way round.
const auto faceRegistration =
    platform::ClassRegistration<GeoViewController::KeyValueFace, platform::Object>(QStringLiteral("GeoViewController"))
        .property("geoLocation", &GeoViewController::KeyValueFace::geoLocation,
                  &GeoViewController::KeyValueFace::setGeoLocation)
        .property("longitude", &GeoViewController::KeyValueFace::longitude, &GeoViewController::KeyValueFace::setLongitude)
        .property("latitude", &GeoViewController::KeyValueFace::latitude, &GeoViewController::KeyValueFace::setLatitude)
        .manualNotification({QStringLiteral("geoLocation"), QStringLiteral("longitude"), QStringLiteral("latitude")})
        .dependentKeys(QStringLiteral("geoLocation"), {QStringLiteral("longitude"), QStringLiteral("latitude")})
        .dependentKeys(QStringLiteral("longitude"), {QStringLiteral("geoLocation")})
        .dependentKeys(QStringLiteral("latitude"), {QStringLiteral("geoLocation")});

// The one shared picker; the controller is a top-level window with no Qt parent.
QPointer<GeoViewController> &sharedController()
{
    static QPointer<GeoViewController> controller;
    return controller;
}

QString describe(const GeoViewController *controller)
{
    return QStringLiteral("<GeoViewController: 0x%1>").arg(reinterpret_cast<quintptr>(controller), 0, 16);
}

} // namespace GeoViewControllerFile

using namespace GeoViewControllerFile;

GeoViewController *GeoViewController::sharedInstance()
{
    QPointer<GeoViewController> &shared = sharedController();
    if (!shared)
        shared = new GeoViewController(WindowNibName);
    return shared.data();
}

GeoViewController::GeoViewController(const QString &windowNibName)
    : platform::WindowController(windowNibName), _nibName(windowNibName)
{
    _face = std::make_shared<KeyValueFace>(this);
    _delegate = nullptr;
    _runsModal = false;
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The layout is the picker's own, whatever name the strings table goes by.
    loadedWindow();
}

GeoViewController::~GeoViewController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_geoView)
        _geoView->unbind(GeoView::ValueBinding);
    _face->detach();
}

std::shared_ptr<platform::Object> GeoViewController::keyValueObject() const
{
    return _face;
}

GeoView *GeoViewController::geoView() const
{
    return _geoView;
}

QLineEdit *GeoViewController::latTextField() const
{
    return _latTextField;
}

QLineEdit *GeoViewController::lonTextField() const
{
    return _lonTextField;
}

QGroupBox *GeoViewController::controlButtons() const
{
    return _controlButtons;
}

QAbstractButton *GeoViewController::controlButtonWithTag(long tag) const
{
    if (!_controlButtons)
        return nullptr;
    for (platform::Button *button : _controlButtons->findChildren<platform::Button *>())
        if (button->tag() == tag)
            return button;
    return nullptr;
}

// ---- The window ----

void GeoViewController::loadWindow()
{
    // Texts are keys of the strings table "GeoView"; setupLocalisation() replaces them.
    setWindowTitle(QStringLiteral("GeoViewWindowTitle"));
    resize(520, 460);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _geoView = new GeoView(QRectF(0, 0, 520, 360), content);
    _geoView->setObjectName(QStringLiteral("geoView"));
    _geoView->setMinimumSize(240, 160);
    // As the window's layout file would: the view hears from the tile pipeline when tiles arrive.
    _geoView->awakeFromNib();
    _geoView->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(_geoView, 1);

    _infoPanel = new QWidget(content);
    _infoPanel->setObjectName(QStringLiteral("infoPanel"));
    auto *panelRow = new QHBoxLayout(_infoPanel);
    panelRow->setContentsMargins(12, 8, 12, 8);

    auto *fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _latTextField = new QLineEdit(_infoPanel);
    _latTextField->setObjectName(QStringLiteral("latTextField"));
    _lonTextField = new QLineEdit(_infoPanel);
    _lonTextField->setObjectName(QStringLiteral("lonTextField"));
    for (QLineEdit *field : {_latTextField.data(), _lonTextField.data()})
        field->setMinimumWidth(150);
    fields->addRow(QStringLiteral("latitudeLabel"), _latTextField);
    fields->addRow(QStringLiteral("longitudeLabel"), _lonTextField);
    panelRow->addLayout(fields);
    panelRow->addStretch(1);

    _controlButtons = new QGroupBox(_infoPanel);
    _controlButtons->setObjectName(QStringLiteral("controlButtons"));
    _controlButtons->setFlat(true);
    auto *buttons = new QHBoxLayout(_controlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto addButton = [this, buttons](const QString &titleKey, long tag) {
        auto *button = new platform::Button(_controlButtons);
        button->setTitle(titleKey);
        button->setTag(static_cast<int>(tag));
        button->setMinimumWidth(88);
        connect(button, &QAbstractButton::clicked, this, [this, button] { takeActionFom(button); });
        buttons->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("cancelButton"), CancelButtonTag);
    addButton(QStringLiteral("chooseButton"), ChooseButtonTag);
    panelRow->addWidget(_controlButtons, 0, Qt::AlignBottom);
    column->addWidget(_infoPanel);
    setCentralWidget(content);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, WindowDidResignMainNotification, static_cast<const void *>(this),
        [this](const platform::Notification &notification) { windowDidResignMain(notification); });
}

void GeoViewController::awakeFromNib()
{
    platform::systemLog(QStringLiteral("GeoViewController: awakeFromNib: %1").arg(describe(this)));
    setupLocalisation();
    setupBindings();

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, platform::gridColor());
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowOpacity(0.9);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }

    platform::ControlBindings::setFormatter(_latTextField, GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLatitude));
    platform::ControlBindings::setFormatter(_lonTextField, GeoFormatter::geoFormatterWithCardinalType(GeoFormatter::CardinalLongitude));
    _geoView->setBackgroundColor(Qt::darkGray);
}

void GeoViewController::setupBindings()
{
    // The current text arrives at once, so the map shows the location as its target from the start.
    _geoView->bind(GeoView::ValueBinding, _face, GeoLocationKey);
    platform::ControlBindings::bind(_latTextField, platform::ValueBinding, _face, LatitudeKey);
    platform::ControlBindings::bind(_lonTextField, platform::ValueBinding, _face, LongitudeKey);
}

void GeoViewController::teardownBindings()
{
    if (_geoView)
        _geoView->unbind(GeoView::ValueBinding);
    if (_latTextField)
        platform::ControlBindings::unbind(_latTextField, platform::ValueBinding);
    if (_lonTextField)
        platform::ControlBindings::unbind(_lonTextField, platform::ValueBinding);
}

void GeoViewController::setupLocalisation()
{
    HVApplicationLocalizer::localizeWindow(this, windowNibName(), &platform::Bundle::main());
}

QString GeoViewController::localizedStringForKey(const QString &key)
{
    const QString text = platform::Bundle::main().localizedStringForKey(key, QString(), windowNibName());
    return text.isEmpty() ? key : text;
}

// ---- The location ----

void GeoViewController::setZoomLevel(long zoomLevel)
{
    if (_geoView)
        _geoView->setZoomLevel(zoomLevel);
}

long GeoViewController::zoomLevel() const
{
    return _geoView ? _geoView->zoomLevel() : 0;
}

QString GeoViewController::geoLocation() const
{
    return GeoView::locationTextOfGeoPoint(_geoLocation);
}

void GeoViewController::setGeoLocation(const QString &text)
{
    // Callers pass "lon,lat" or "lon,lat,alt"; anything else would put the map at a place the
    // user never chose, so it changes nothing (and is not remembered).
    const std::optional<GeoPoint> location = GeoView::geoPointOfLocationText(text);
    if (!location)
        return;
    _face->willChangeValueForKey(GeoLocationKey);
    _geoLocation = *location;
    _face->didChangeValueForKey(GeoLocationKey);
    platform::UserDefaults::standard().setObject(text, LastLocationDefaultsKey);
}

void GeoViewController::setLongitude(double longitude)
{
    if (!std::isfinite(longitude) || std::abs(longitude) > 180)
        return;
    _face->willChangeValueForKey(LongitudeKey);
    _geoLocation.lon = longitude;
    _face->didChangeValueForKey(LongitudeKey);
}

void GeoViewController::setLatitude(double latitude)
{
    if (!std::isfinite(latitude) || std::abs(latitude) > 90)
        return;
    _face->willChangeValueForKey(LatitudeKey);
    _geoLocation.lat = latitude;
    _face->didChangeValueForKey(LatitudeKey);
}

// ---- Showing, choosing, closing ----

void GeoViewController::hideInfoPanelControlButtons()
{
    const QRect frame = _infoPanel ? _infoPanel->geometry() : QRect();
    if (_controlButtons) {
        // Removed from the panel for good, as the box would be released when taken out of its
        // superview; a later modal showWindow() has no buttons to show.
        _controlButtons->hide();
        _controlButtons->setParent(nullptr);
        _controlButtons->deleteLater();
        _controlButtons = nullptr;
    }
    if (_infoPanel)
        _infoPanel->setGeometry(frame);
}

void GeoViewController::showWindow(QObject *sender)
{
    Q_UNUSED(sender);
    _willClose = false;
    if (!_runsModal)
        hideInfoPanelControlButtons();
    platform::systemLog(QStringLiteral("showWindow"));
    if (_geoView)
        _geoView->awake();
    makeKeyAndOrderFront();
}

void GeoViewController::windowDidResignMain(const platform::Notification &notification)
{
    Q_UNUSED(notification);
    if (!_runsModal || _willClose || _closed)
        return;
    platform::systemLog(QStringLiteral("windowDidResignMain"));
    platform::Application::beep();
    showWindow(nullptr);
    // Showing alone leaves another window main; the picker takes the role back.
    platform::Application::setMainWindow(this);
}

void GeoViewController::takeActionFom(QAbstractButton *sender)
{
    const auto *button = qobject_cast<const platform::Button *>(sender);
    const long tag = button ? button->tag() : 0;
    if (_delegate && _delegate->answersDidChooseLocation()) {
        if (!_delegate->didChooseLocation(_geoLocation, tag, nullptr))
            return;
    } else if (tag == ChooseButtonTag) {
        platform::systemLog(QStringLiteral("didChooseLocation: %1").arg(geoLocation()));
    }
    close();
}

void GeoViewController::close()
{
    if (_closed)
        return;
    _closed = true;
    _willClose = true;
    // From the window's close button Qt is closing the window already.
    if (!_duringCloseEvent)
        platform::WindowController::close();
    hide();
    teardownBindings();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (sharedController() == this)
        sharedController() = nullptr;
    if (_delegate)
        _delegate->windowDidClose(this);
    // Deleted once the event loop returns, never in the middle of the call that closes it.
    deleteLater();
}

bool GeoViewController::windowShouldClose(QWidget *window)
{
    Q_UNUSED(window);
    platform::systemLog(QStringLiteral("windowShouldClose"));
    close();
    return true;
}

void GeoViewController::closeEvent(QCloseEvent *event)
{
    // The window's close button asks first; close() itself arrives here already closed.
    if (!_closed) {
        _duringCloseEvent = true;
        windowShouldClose(this);
        _duringCloseEvent = false;
    }
    platform::WindowController::closeEvent(event);
}

void GeoViewController::flushCache(QObject *sender)
{
    Q_UNUSED(sender);
    if (_geoView)
        _geoView->reloadData();
}
