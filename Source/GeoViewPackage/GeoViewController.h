#pragma once

#include "GeoUtils.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Object.h"

#include <QPointer>
#include <QString>

#include <memory>

class GeoView;
class QAbstractButton;
class QGroupBox;
class QLineEdit;

class GeoViewController;

// What the owner of the location picker may answer. Both calls come on the main thread.
class GeoViewControllerDelegate
{
public:
    virtual ~GeoViewControllerDelegate() = default;
    // Whether the delegate takes the choice at all; without it the picker only logs the choice.
    virtual bool answersDidChooseLocation() const { return true; }
    // The location and the tag of the pressed button (the context is always null); answers
    // whether the window may close.
    virtual bool didChooseLocation(const GeoPoint &location, long returnCode, void *contextInfo)
    {
        Q_UNUSED(location);
        Q_UNUSED(returnCode);
        Q_UNUSED(contextInfo);
        return true;
    }
    virtual void windowDidClose(GeoViewController *controller) = 0;
};

// The small shared window in which the user picks a place on a map: a geo view showing the place
// as its target, latitude and longitude fields, and a box of buttons that end the choice. The
// place travels as the text "lon,lat,alt" (the geo view's "value" binding and the keys
// "geoLocation", "longitude" and "latitude" of keyValueObject()); the last one picked is kept in
// the user defaults under "GeoViewLastLocation".
//
// In the modal style the window keeps the buttons and will not stay behind another window until
// it is closed. Closing drops the shared instance; the next sharedInstance() builds a new window.
//
// Main thread only.
class GeoViewController : public platform::WindowController, public HVStringLocalizerDelegate
{
    Q_OBJECT

public:
    static inline const QString WindowNibName = QStringLiteral("GeoView");
    static inline const QString LastLocationDefaultsKey = QStringLiteral("GeoViewLastLocation");
    static inline const QString GeoLocationKey = QStringLiteral("geoLocation");
    static inline const QString LongitudeKey = QStringLiteral("longitude");
    static inline const QString LatitudeKey = QStringLiteral("latitude");
    // The tags of the buttons in the box.
    enum ButtonTag : long { ChooseButtonTag = 1, CancelButtonTag = 2 };

    // The shared picker, built with its window on first use and kept until it closes.
    static GeoViewController *sharedInstance();

    // initWithWindowNibName:owner: builds the window of the layout at once (the layout "GeoView"
    // whatever the name; the name only names the strings table).
    explicit GeoViewController(const QString &windowNibName = WindowNibName);
    ~GeoViewController() override;

    QString windowNibName() const override { return _nibName; }

    GeoView *geoView() const;
    QWidget *infoPanel() const { return _infoPanel; }
    QLineEdit *latTextField() const;
    QLineEdit *lonTextField() const;
    // Gone once showWindow() has removed it outside the modal style.
    QGroupBox *controlButtons() const;
    // The button of the box with the tag; nullptr when there is none (or no box).
    QAbstractButton *controlButtonWithTag(long tag) const;

    GeoViewControllerDelegate *delegate() const { return _delegate; }
    void setDelegate(GeoViewControllerDelegate *delegate) { _delegate = delegate; }
    bool willClose() const { return _willClose; }
    bool runsModal() const { return _runsModal; }
    void setModal(bool modal) { _runsModal = modal; }

    void setZoomLevel(long zoomLevel);
    long zoomLevel() const;

    // "%.5f,%.5f,%.3f" of longitude, latitude and altitude.
    QString geoLocation() const;
    // "lon,lat" or "lon,lat,alt", also stored as "GeoViewLastLocation". A text without two
    // finite numbers in range is ignored.
    void setGeoLocation(const QString &text);
    const GeoPoint &geoLocationPoint() const { return _geoLocation; }
    double longitude() const { return _geoLocation.lon; }
    void setLongitude(double longitude);
    double latitude() const { return _geoLocation.lat; }
    void setLatitude(double latitude);

    // The keys' platform object; named here so that its class can be registered.
    class KeyValueFace;

    // The platform object that offers the keys to the bindings; it outlives the window only as
    // an empty face.
    std::shared_ptr<platform::Object> keyValueObject() const;

    void showWindow(QObject *sender);
    // The button that ends the choice: its tag goes to the delegate.
    void takeActionFom(QAbstractButton *sender);
    void close() override;
    bool windowShouldClose(QWidget *window);
    void windowDidResignMain(const platform::Notification &notification);
    void flushCache(QObject *sender);

    void setupBindings();
    void teardownBindings();
    void setupLocalisation();
    QString localizedStringForKey(const QString &key) override;

protected:
    void loadWindow() override;
    void awakeFromNib() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void hideInfoPanelControlButtons();
    // The will/did pair of the three keys around a change of the location.
    void changeLocation(const GeoPoint &location);

    QString _nibName;
    QPointer<GeoView> _geoView;
    QPointer<QWidget> _infoPanel;
    QPointer<QLineEdit> _latTextField;
    QPointer<QLineEdit> _lonTextField;
    QPointer<QGroupBox> _controlButtons;
    GeoPoint _geoLocation{};
    // Not owned: the owner that opened the picker outlives its window.
    GeoViewControllerDelegate *_delegate = nullptr;
    bool _willClose = false;
    bool _runsModal = false;
    bool _closed = false;
    bool _duringCloseEvent = false;
    std::shared_ptr<KeyValueFace> _face;
};
