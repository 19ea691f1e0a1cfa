#pragma once

#include "HVWindowController.h"
#include "MRCloudConnectionCheck.h"
#include "MRPreferenceValues.h"

#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/Foundation/Object.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class ASAthlete;
class ASSportDiary;
class LocalizedLengthFormatter;
class MRActivityStoreControlling;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class SpeedFormatter;
namespace platform {
class Toolbar;
}

// Exported keys of the user defaults that other parts of the application read.
inline const QString MRAtStartupOpenLastDocumentKey = QStringLiteral("MRAtStartupOpenLastDocument");
inline const QString MRCheckVersionAutomaticallyKey = QStringLiteral("MRCheckVersionAutomatically");
inline const QString MRConditionallyShowsWorkoutGraphView = QStringLiteral("MRConditionallyShowsWorkoutGraphView");
inline const QString MRMapScaleToFitSelectedRoute = QStringLiteral("MRMapScaleToFitSelectedRoute");
inline const QString MRMapMarkMultiuseSegments = QStringLiteral("MRMapMarkMultiuseSegments");
inline const QString MRMapShowTracks = QStringLiteral("MRMapShowTracks");
inline const QString MRSectionUseAltitudeFilter = QStringLiteral("MRSectionUseAltitudeFilter");
inline const QString MRHorizontalIntervalResolution = QStringLiteral("MRHorizontalIntervalResolution");
inline const QString MRVerticalIntervalResolution = QStringLiteral("MRVerticalIntervalResolution");
inline const QString MRiPodExportKind = QStringLiteral("MRiPodExportKind");
inline const QString MRiPodExportAsNanoMaps = QStringLiteral("MRiPodExportAsNanoMaps");
inline const QString MRiPodExportAsNotes = QStringLiteral("MRiPodExportAsNotes");
// The path of the last saved route document; written by the document, never registered.
inline const QString MRPathToLastOpenedDocument = QStringLiteral("MRPathToLastOpenedDocument");

// The preferences window's toolbar and its items, in toolbar order: one item per pane.
inline const QString MRPreferencesToolbarIdentifier = QStringLiteral("prefsToolbar");
// The panes' identifiers (MRPreferencesGeneralIdentifier ...) are in MRPreferenceValues.h, where
// the windows that send the user to a pane find them.

// The application's vocabulary of user defaults: the table registered under the stored values at
// every start, the preferences version and the migration of values that older versions stored.
//
// The shared instance is also the controller of the preferences window: five panes chosen from
// the window's toolbar, whose controls follow the user defaults and the athlete's diaries of the
// activity store. The window keeps its top edge where it is when a pane of another height comes
// in. Closing the window ends its observations; showing it again renews them, so the zone text and
// the diary controls follow their values whenever the window is on screen. Main thread only.
class PreferenceController : public HVWindowController,
                             public platform::Object,
                             public platform::ToolbarDelegate
{
    Q_OBJECT

public:
    static inline const QString PreferencesVersionKey = QStringLiteral("MRPreferencesVersion");
    // The updater's own settings, registered with the table.
    static inline const QString UpdaterCheckAtStartupKey = QStringLiteral("SUCheckAtStartup");
    static inline const QString UpdaterSendProfileKey = QStringLiteral("SUSendProfileInfo");
    static inline const QString SpeedUnitsKey = MRPreferenceValues::SpeedUnitsKey;
    static inline const QString MeasurementUnitsKey = MRPreferenceValues::MeasurementUnitsKey;
    // The dates the workout import was told to skip.
    static inline const QString ImportIgnoreDatesKey = QStringLiteral("MRRunLogController ImportIgnoreDates");
    static constexpr double DefaultTimeSpeedValue = MRPreferenceValues::DefaultTimeSpeedValue;
    static constexpr double DefaultDistanceSpeedValue = MRPreferenceValues::DefaultDistanceSpeedValue;
    // The sport kind of a diary the user adds; the kinds the sport-kind menu offers.
    static constexpr std::uint64_t AddedDiarySportKind = 3;
    static constexpr int SportKindCount = 15;

    PreferenceController();
    ~PreferenceController() override;

    // Registers the table with the standard user defaults, then migrates the stored values.
    static void registerPreferences();
    // The table, in its order of creation (a map keeps no order, the values are the same).
    // Without a measurement system of the user's locale "MRMeasurementUnits" is left out.
    static QVariantMap registrationDefaults();
    // Brings stored values from the stored preferences version up to version(); always ends by
    // storing the version and synchronising.
    static void migratePrefrencesVersion();
    // 11.
    static int version() { return 11; }
    // "Centimeters" or "Inches" as the user's locale measures; null for a locale that names no
    // measurement system (the C locale). A value the defaults hold under
    // "AppleMeasurementUnits" wins.
    static QString systemMeasurementUnits();

    // The shared controller, made with the first request.
    static std::shared_ptr<PreferenceController> sharedInstance();

    // ---- Window and panes ----
    // "Preferences": the window's layout and its strings table.
    QString windowNibName() const override;
    // Shows the window at the pane with the identifier (the personal pane "prefsPersonal", the
    // sync pane "prefsSync", ...) and selects the pane's toolbar item.
    void activateWithPane(const QString &identifier);
    // A toolbar item's pane.
    void showPreferencePane(QObject *sender);
    // One of the five identifiers shows its pane and sizes the window to it; a null identifier
    // empties the window; any other leaves the window as it is.
    void setPreferencePane(const QString &identifier);
    // The identifier of the pane shown; null while none is.
    const QString &preferencePane() const { return _preferencePane; }
    // Sizes the window to a content of the size, keeping the window's top edge in place.
    void resizeToNewSize(const QSize &size);
    // The pane of the identifier, and the size it was laid out at; nullptr before the window is
    // built and for an unknown identifier.
    QWidget *paneViewForIdentifier(const QString &identifier) const;
    QSize paneSizeForIdentifier(const QString &identifier) const;
    platform::Toolbar *preferencesToolbar() const;

    // The texts of the diary window, the route document and the sync panel come first, then
    // those of the preferences.
    QString localizedStringForKey(const QString &key) override;

    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier,
                                                        bool willBeInserted) override;
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) override;
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar *toolbar) override;
    bool validateToolbarItem(QObject *item) const;

    // ---- Athlete and heart rate ----
    static std::shared_ptr<MRActivityStoreControlling> activityStoreController();
    std::shared_ptr<ASAthlete> activeAthlete() const;
    // The athlete works the maximum heart rate out again; the fields showing it follow.
    void estimateMaxHeartrate(QObject *sender);
    // The zone 1 and zone 0 ranges as the "arobicZoneInfo" text, or "-" while either is unknown.
    void updateArobicZoneInfoField();
    QLabel *arobicZoneInfoField() const;

    // ---- Sport diaries ----
    // The athlete's diaries as the window lists them, oldest first.
    QList<std::shared_ptr<ASSportDiary>> sportDiaries() const { return _sportDiaries; }
    std::shared_ptr<ASSportDiary> selectedDiary() const;
    void selectDiary(const std::shared_ptr<ASSportDiary> &diary);
    // Reads the athlete's diaries again, keeping the selection where it can.
    void reloadDiaries();
    void addSportActivityDiary(QObject *sender);
    // Refused with an alert for a diary with activities and for the last diary.
    void removeSportActivityDiary(QObject *sender);
    void populateSportKindMenu();
    void takeSelectedSportKind();
    void updateForSelectedDiaryChange();
    void updateForSpeedUnitChange();
    QComboBox *sportKindMenu() const;
    QLineEdit *baseSpeedTextField() const;
    QLineEdit *bodyHeightTextField() const;
    QListWidget *diariesListView() const;

    // The speed (metres per second) of routes that have none: the active diary's default speed
    // when it has one, else by the speed unit the user chose ("MRSpeedUnits" "Time" for pace or
    // any other for distance per time).
    double defaultSpeedValue() const;
    // 3 when the speeds read as pace ("Time"), else 5.
    static std::uint64_t defaultSportActivityType();

    // ---- Units and export kind ----
    // 0 "Centimeters", 1 "Inches".
    static int measurementUnit();
    static void setMeasurementUnit(int unit);
    // 0 nano maps, 1 notes.
    static int kindOfiPodExport();
    static void setKindOfiPodExport(int kind);

    // ---- Helper and phone applications ----
    // The chosen helper program, else the first listed (which then counts as chosen).
    static QString helperApplicationIdentifier();
    // The chosen phone application when it is still listed, else the first listed.
    static QString iphoneApplicationIdentifier();
    void setupHelperApplications();
    void setupiPhoneApplications();
    void takeHelperApplication(QObject *sender);
    void takeiPhoneApplication(QObject *sender);
    QString descriptionForHelperApplication() const;
    QString descriptionForIphoneApplication() const;
    void showSelectedHelperApplicationDownload(QObject *sender);
    void showSelectedIphoneApplicationDownload(QObject *sender);
    QComboBox *helperApplicationsMenu() const;
    QComboBox *iPhoneApplicationsMenu() const;

    // ---- Cloud database ----
    // The sync pane's sign-in: the address and the user name go to the settings the cloud
    // container reads, the password to the secret store (where none runs, it is kept until the
    // program quits, and the status field says so). Only the fields the user typed into are
    // written.
    void takeCloudAccount();
    // Takes the fields, then tries the connection; the status field says what it found.
    void checkCloudConnection(QObject *sender);
    QString cloudConnectionDescription(const MRCloudConnectionCheck::Result &result);
    QLineEdit *cloudAddressField() const;
    QLineEdit *cloudUserField() const;
    QLineEdit *cloudPasswordField() const;
    QPushButton *cloudCheckButton() const;
    QLabel *cloudStatusField() const;

    // ---- Other actions ----
    // Removes every value the application stored; each key falls back to its registered value.
    void resetPreferences(QObject *sender);
    // Forgets the dates the workout import was told to skip.
    void resetHiddenImportDates(QObject *sender);
    QString dropboxButtonTitle();
    void dropboxButtonAction(QObject *sender);

protected:
    void loadWindow() override;
    void awakeFromNib() override;
    void setupLocalisation() override;
    void setupBindings() override;
    void teardownBindings() override;
    void windowWillClose() override;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeGeneralPane();
    QWidget *makePersonalPane();
    QWidget *makeiPodPane();
    QWidget *makeSyncPane();
    QWidget *makeAdvancedPane();
    void setupToolbar();
    void bindDefaults();
    // Observations that end with the window's closing are made again when it is shown.
    void renewBindingsIfClosed();
    void updateUnitMenus();
    void updateForHelperApplication();
    void updateForiPhoneApplication();
    void showRefusal(const QString &key);
    void addCloudAccountSection(QVBoxLayout *layout);
    // The fields as the settings and the secret store hold the account now.
    void restoreCloudAccount();
    // The text, then the note on where the password is kept.
    void showCloudStatus(const QString &text);

    QPointer<QComboBox> _helperApplicationsMenu;
    QPointer<QComboBox> _iPhoneApplicationsMenu;
    QPointer<QLineEdit> _bodyHeightTextField;
    std::shared_ptr<LocalizedLengthFormatter> _bodyHeightFormatter;
    QPointer<platform::Toolbar> _toolbar;
    QPointer<platform::Toolbar> _windowToolbar;
    QPointer<QWidget> _preferencePaneGeneralView;
    QSize _preferencePaneGeneralViewSize;
    QPointer<QWidget> _preferencePanePersonalView;
    QSize _preferencePanePersonalViewSize;
    QPointer<QLabel> _arobicZoneInfoField;
    QPointer<QListWidget> _ibDiariesListView;
    QPointer<QComboBox> _ibSportKindMenu;
    QPointer<QLineEdit> _ibBaseSpeedTextField;
    std::shared_ptr<SpeedFormatter> _baseSpeedFormatter;
    QPointer<QWidget> _preferencePaneiPodView;
    QSize _preferencePaneiPodViewSize;
    QPointer<QWidget> _preferencePaneSyncView;
    QSize _preferencePaneSyncViewSize;
    QPointer<QWidget> _preferencePaneAdvancedView;
    QSize _preferencePaneAdvancedViewSize;
    QPointer<QLabel> _helperApplicationDescriptionField;
    QPointer<QLabel> _iphoneApplicationDescriptionField;
    QPointer<QComboBox> _measurementUnitMenu;
    QPointer<QComboBox> _iPodExportKindMenu;
    QMetaObject::Connection _ibDiariesSelectionObserver;
    QList<std::shared_ptr<ASSportDiary>> _sportDiaries;
    QString _preferencePane;
    QPointer<QLineEdit> _cloudAddressField;
    QPointer<QLineEdit> _cloudUserField;
    QPointer<QLineEdit> _cloudPasswordField;
    QPointer<QPushButton> _cloudCheckButton;
    QPointer<QLabel> _cloudStatusField;
    // Fields the user typed into since they were last taken.
    bool _cloudAddressEdited = false;
    bool _cloudUserEdited = false;
    bool _cloudPasswordEdited = false;
    QString _cloudPasswordNotice;
    int _cloudCheckGeneration = 0;
    bool _observingDefaults = false;
};
