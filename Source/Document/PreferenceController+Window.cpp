/*
 * Builds the preferences window in code, fills its five panes and carries out their actions.
 * loadWindow makes the panes hidden; awakeFromNib adds the toolbar, fills and measures the panes
 * and shows the general one. Later a toolbar click or activateWithPane leads to setPreferencePane,
 * which swaps the central widget and fixes the window to the pane's measured size. Check boxes and
 * number fields are bound to the user defaults, while menus, diaries and the cloud account are
 * filled by update methods and written by signal handlers. After a close, renewBindingsIfClosed
 * observes and fills everything anew.
 */
#include "PreferenceController.h"

#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "Image+UXKit.h"
#include "LocalizedLengthFormatter.h"
#include "MRDocumentServices.h"
#include "MRActivityStoreControlling.h"
#include "MRHelperApplicationsManager.h"
#include "MRStringWithFormat.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/AppKit/WindowFrame.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace PreferenceControllerWindow {

// Observations of the heart-rate defaults carry this context, to tell them from the base's.
void *const HeartRateContext = reinterpret_cast<void *>(quintptr(1000));
// Serves as the string table for toolbar labels and application descriptions and, through
// windowNibName, as the nib name, so a change here affects both.
const QString PreferencesTable = QStringLiteral("Preferences");
// The window's position is saved and restored under this name. Another name would make the window
// forget where the user left it.
const QString FrameAutosaveName = QStringLiteral("MRPreferencesPanel");

// The toolbar's default, allowed and selectable items all come from this list, as do the loops
// that localise and measure the panes. A new pane needs an entry here, a place in loadWindow, a
// branch in both lookups by identifier and a size member set in awakeFromNib.
QStringList paneIdentifiers()
{
    return {MRPreferencesGeneralIdentifier, MRPreferencesPersonalIdentifier, MRPreferencesiPodIdentifier,
            MRPreferencesSyncIdentifier, MRPreferencesAdvancedIdentifier};
}

// The one object that the bindings and the heart rate observations are attached to.
// teardownBindings removes its observers from the same object that setupBindings added them to.
platform::ObjectPtr defaultsObject()
{
    return HVUserDefaults::standardUserDefaults()->userDefaults();
}

// The binding alone ties the box to its default, so no pane connects a signal for it.
QCheckBox *checkBox(const QString &titleKey, const QString &defaultsKey)
{
    auto *box = new QCheckBox(titleKey);
    platform::ControlBindings::bind(box, platform::ValueBinding, defaultsObject(), defaultsKey);
    return box;
}

// The formatter is set before the binding, so that the first value shown is already formatted.
// With fractionDigits 2 a value of 12.5 appears in full; with 0 it appears without decimals.
QLineEdit *numberField(const QString &defaultsKey, int fractionDigits)
{
    auto *field = new QLineEdit;
    auto formatter = std::make_shared<platform::NumberFormatter>();
    formatter->setNumberStyle(platform::NumberFormatter::Style::Decimal);
    formatter->setMaximumFractionDigits(fractionDigits);
    platform::ControlBindings::setFormatter(field, formatter);
    platform::ControlBindings::bind(field, platform::ValueBinding, defaultsObject(), defaultsKey);
    field->setMaximumWidth(90);
    return field;
}

// The receiver is the connection's context object: when it is destroyed, Qt drops the connection,
// and an action that captured it can no longer run.
QPushButton *actionButton(const QString &titleKey, QObject *receiver, const std::function<void()> &action)
{
    auto *button = new QPushButton(titleKey);
    QObject::connect(button, &QPushButton::clicked, receiver, action);
    return button;
}

// Pane sizes are measured once, in awakeFromNib, when the label may hold a short text or none. It
// therefore claims its room in advance: at a line spacing of 16 pixels, a height of at least 48.
QLabel *wrappingLabel()
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setMinimumWidth(380);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest description, so that another choice does not cut it off.
    label->setMinimumHeight(label->fontMetrics().lineSpacing() * 3);
    return label;
}

// The texts of the window and its panes are written as keys and localised with the window.
QLabel *sectionLabel(const QString &key)
{
    auto *label = new QLabel(key);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The download button of an application works only when the list names its web page.
void enableDownload(QWidget *window, const QString &buttonName, const QString &identifier)
{
    // The button is found by object name, which must match the name given in makeSyncPane. The
    // search reaches hidden panes too, because they are children of the window. A missing manager
    // or an entry without a page address leaves the button disabled.
    auto *button = window->findChild<QPushButton *>(buttonName);
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (button)
        button->setEnabled(manager && !manager->helperApplicationWithIdentifier(identifier)
                                            .value(MRHelperApplicationsManager::DownloadURLKey)
                                            .toString()
                                            .isEmpty());
}

} // namespace PreferenceControllerWindow

// The cast gives the null pointer a type and so selects the base constructor that takes a
// delegate.
PreferenceController::PreferenceController()
    : HVWindowController(static_cast<HVWindowControllerDelegate *>(nullptr))
{
    // resizeToNewSize gives the window a fixed size for each pane, so there is nothing to maximise
    // to.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setShowsMainMenu(false);
}

// Closing happens here because the overrides of this class, such as teardownBindings, can still be
// reached. Once the base destructor runs, virtual calls no longer arrive at them.
PreferenceController::~PreferenceController()
{
    if (!isClosed())
        close();
}

QString PreferenceController::windowNibName() const
{
    return PreferenceControllerWindow::PreferencesTable;
}

// ---- Window and panes ----

platform::Toolbar *PreferenceController::preferencesToolbar() const
{
    return _windowToolbar;
}

QLabel *PreferenceController::arobicZoneInfoField() const
{
    return _arobicZoneInfoField;
}

QComboBox *PreferenceController::sportKindMenu() const
{
    return _ibSportKindMenu;
}

QLineEdit *PreferenceController::baseSpeedTextField() const
{
    return _ibBaseSpeedTextField;
}

QLineEdit *PreferenceController::bodyHeightTextField() const
{
    return _bodyHeightTextField;
}

QListWidget *PreferenceController::diariesListView() const
{
    return _ibDiariesListView;
}

QComboBox *PreferenceController::helperApplicationsMenu() const
{
    return _helperApplicationsMenu;
}

QComboBox *PreferenceController::iPhoneApplicationsMenu() const
{
    return _iPhoneApplicationsMenu;
}

// awakeFromNib uses the panes and the formatters made here without testing them for null, so this
// has to run first.
void PreferenceController::loadWindow()
{
    _preferencePaneGeneralView = makeGeneralPane();
    _preferencePanePersonalView = makePersonalPane();
    _preferencePaneiPodView = makeiPodPane();
    _preferencePaneSyncView = makeSyncPane();
    _preferencePaneAdvancedView = makeAdvancedPane();
    // The panes that are not shown wait, hidden, in the window.
    for (QWidget *pane : {static_cast<QWidget *>(_preferencePaneGeneralView), static_cast<QWidget *>(_preferencePanePersonalView),
                          static_cast<QWidget *>(_preferencePaneiPodView), static_cast<QWidget *>(_preferencePaneSyncView),
                          static_cast<QWidget *>(_preferencePaneAdvancedView)}) {
        // Being children of the window gives the panes an owner and lets enableDownload find their
        // buttons. The explicit hide is needed as well, since Qt would otherwise show the children
        // together with the window.
        pane->setParent(this);
        pane->hide();
    }
    setWindowTitle(QStringLiteral("preferencesWindowTitle"));
}

QWidget *PreferenceController::makeGeneralPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(MRPreferencesGeneralIdentifier);
    auto *layout = new QVBoxLayout(pane);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionStartup")));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("atStartupOpenLastDocument"), MRAtStartupOpenLastDocumentKey));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("checkVersionAutomatically"), MRCheckVersionAutomaticallyKey));
    layout->addSpacing(8);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionMap")));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("mapScaleToFitSelectedRoute"), MRMapScaleToFitSelectedRoute));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("mapMarkMultiuseSegments"), MRMapMarkMultiuseSegments));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("mapShowTracks"), MRMapShowTracks));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("conditionallyShowsWorkoutGraphView"), MRConditionallyShowsWorkoutGraphView));
    layout->addSpacing(8);
    auto *form = new QFormLayout;
    // Left empty here. Its entries are finished texts, not keys, so setupLocalisation adds them.
    _measurementUnitMenu = new QComboBox;
    form->addRow(new QLabel(QStringLiteral("measurementUnit")), _measurementUnitMenu);
    layout->addLayout(form);
    layout->addStretch(1);
    // activated reports choices by the user and not changes made by code, so updateUnitMenus can
    // set the index without coming back here. The calls around the setter tell observers of the
    // key that the value changed.
    connect(_measurementUnitMenu, &QComboBox::activated, this, [this](int index) {
        willChangeValueForKey(QStringLiteral("measurementUnit"));
        setMeasurementUnit(index);
        didChangeValueForKey(QStringLiteral("measurementUnit"));
    });
    return pane;
}

QWidget *PreferenceController::makePersonalPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(MRPreferencesPersonalIdentifier);
    auto *layout = new QVBoxLayout(pane);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionAthlete")));
    auto *form = new QFormLayout;
    _bodyHeightTextField = new QLineEdit;
    _bodyHeightTextField->setMaximumWidth(90);
    _bodyHeightFormatter = LocalizedLengthFormatter::localizedLengthFormatter();
    // Set before the binding shows the height: a field shown rounded ("2 m") would write the
    // rounded height back when the user leaves it.
    _bodyHeightFormatter->setTinyNumberFormat(true);
    platform::ControlBindings::setFormatter(_bodyHeightTextField, _bodyHeightFormatter);
    platform::ControlBindings::bind(_bodyHeightTextField, platform::ValueBinding, PreferenceControllerWindow::defaultsObject(), QStringLiteral("MRBodyHeight"));
    form->addRow(new QLabel(QStringLiteral("bodyHeight")), _bodyHeightTextField);
    auto *maxRow = new QHBoxLayout;
    // The maximum can be typed into the bound field or estimated by the button beside it; the zone
    // text below depends on both heart rates.
    maxRow->addWidget(PreferenceControllerWindow::numberField(QStringLiteral("HRMax"), 0));
    maxRow->addWidget(PreferenceControllerWindow::actionButton(QStringLiteral("estimateMaxHeartrate"), this, [this] { estimateMaxHeartrate(nullptr); }));
    maxRow->addStretch(1);
    form->addRow(new QLabel(QStringLiteral("maxHeartRate")), maxRow);
    form->addRow(new QLabel(QStringLiteral("restHeartRate")), PreferenceControllerWindow::numberField(QStringLiteral("HRRest"), 0));
    _arobicZoneInfoField = PreferenceControllerWindow::wrappingLabel();
    _arobicZoneInfoField->setObjectName(QStringLiteral("arobicZoneInfoField"));
    form->addRow(new QLabel(QStringLiteral("arobicZone")), _arobicZoneInfoField);
    layout->addLayout(form);
    layout->addSpacing(8);

    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionDiaries")));
    auto *diaries = new QHBoxLayout;
    _ibDiariesListView = new QListWidget;
    _ibDiariesListView->setSelectionMode(QAbstractItemView::SingleSelection);
    _ibDiariesListView->setMaximumHeight(110);
    diaries->addWidget(_ibDiariesListView, 1);
    auto *buttons = new QVBoxLayout;
    auto *add = PreferenceControllerWindow::actionButton(QStringLiteral("+"), this, [this] { addSportActivityDiary(nullptr); });
    add->setObjectName(QStringLiteral("addSportActivityDiary"));
    auto *remove = PreferenceControllerWindow::actionButton(QStringLiteral("-"), this, [this] { removeSportActivityDiary(nullptr); });
    remove->setObjectName(QStringLiteral("removeSportActivityDiary"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    diaries->addLayout(buttons);
    layout->addLayout(diaries);
    auto *diaryForm = new QFormLayout;
    _ibSportKindMenu = new QComboBox;
    diaryForm->addRow(new QLabel(QStringLiteral("sportKind")), _ibSportKindMenu);
    _ibBaseSpeedTextField = new QLineEdit;
    _ibBaseSpeedTextField->setMaximumWidth(120);
    // The formatter gets its base type, pace or distance per hour, from updateForSpeedUnitChange,
    // which sets it for the selected diary before a speed is shown.
    _baseSpeedFormatter = SpeedFormatter::speedFormatter();
    diaryForm->addRow(new QLabel(QStringLiteral("baseSpeed")), _ibBaseSpeedTextField);
    layout->addLayout(diaryForm);
    layout->addStretch(1);
    connect(_ibSportKindMenu, &QComboBox::activated, this, [this] { takeSelectedSportKind(); });
    // The text is read in the unit the formatter was last set to, which is that of the selected
    // diary. Without a diary there is nothing to store it in.
    connect(_ibBaseSpeedTextField, &QLineEdit::editingFinished, this, [this] {
        const std::shared_ptr<ASSportDiary> diary = selectedDiary();
        if (!diary)
            return;
        QVariant speed;
        QString error;
        // A positive number becomes the diary's speed and a blank field removes it. Other input,
        // such as "abc" or "0", changes nothing in the diary, and the update that follows puts the
        // previous speed back into the field.
        if (_baseSpeedFormatter->getObjectValue(&speed, _ibBaseSpeedTextField->text(), &error) && speed.toDouble() > 0)
            diary->setDefaultSpeed(speed.toDouble());
        else if (_ibBaseSpeedTextField->text().trimmed().isEmpty())
            diary->setDefaultSpeed(std::nullopt);
        updateForSpeedUnitChange();
    });
    return pane;
}

QWidget *PreferenceController::makeiPodPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(MRPreferencesiPodIdentifier);
    auto *layout = new QVBoxLayout(pane);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionExport")));
    auto *form = new QFormLayout;
    _iPodExportKindMenu = new QComboBox;
    form->addRow(new QLabel(QStringLiteral("iPodExportKind")), _iPodExportKindMenu);
    form->addRow(new QLabel(QStringLiteral("nanoMapsWidth")), PreferenceControllerWindow::numberField(QStringLiteral("MRNanoMapsWidth"), 0));
    form->addRow(new QLabel(QStringLiteral("nanoMapsHeight")), PreferenceControllerWindow::numberField(QStringLiteral("MRNanoMapsHeight"), 0));
    layout->addLayout(form);
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("nanoMapsRotateInDirection"), QStringLiteral("MRNanoMapsRotateInDirection")));
    layout->addStretch(1);
    // The entry's position is the stored value: the first entry passes 0 and the second 1.
    // setupLocalisation fixes their order.
    connect(_iPodExportKindMenu, &QComboBox::activated, this, [this](int index) {
        willChangeValueForKey(QStringLiteral("kindOfiPodExport"));
        setKindOfiPodExport(index);
        didChangeValueForKey(QStringLiteral("kindOfiPodExport"));
    });
    return pane;
}

QWidget *PreferenceController::makeSyncPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(MRPreferencesSyncIdentifier);
    auto *layout = new QVBoxLayout(pane);
    // The account controls go at the top of the pane. The call must come before
    // restoreCloudAccount, which fills the fields made there and returns early without them.
    addCloudAccountSection(layout);
    layout->addSpacing(8);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionHelperApplication")));
    _helperApplicationsMenu = new QComboBox;
    _helperApplicationsMenu->setObjectName(QStringLiteral("helperApplicationsMenu"));
    auto *helperRow = new QHBoxLayout;
    helperRow->addWidget(_helperApplicationsMenu, 1);
    auto *helperDownload = PreferenceControllerWindow::actionButton(QStringLiteral("download"), this, [this] { showSelectedHelperApplicationDownload(nullptr); });
    // setupHelperApplications and updateForHelperApplication look the button up by this name, so
    // the strings have to stay the same.
    helperDownload->setObjectName(QStringLiteral("helperApplicationDownload"));
    helperRow->addWidget(helperDownload);
    layout->addLayout(helperRow);
    _helperApplicationDescriptionField = PreferenceControllerWindow::wrappingLabel();
    layout->addWidget(_helperApplicationDescriptionField);
    layout->addSpacing(8);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionPhoneApplication")));
    _iPhoneApplicationsMenu = new QComboBox;
    _iPhoneApplicationsMenu->setObjectName(QStringLiteral("iPhoneApplicationsMenu"));
    auto *phoneRow = new QHBoxLayout;
    phoneRow->addWidget(_iPhoneApplicationsMenu, 1);
    auto *phoneDownload = PreferenceControllerWindow::actionButton(QStringLiteral("download"), this, [this] { showSelectedIphoneApplicationDownload(nullptr); });
    phoneDownload->setObjectName(QStringLiteral("iphoneApplicationDownload"));
    phoneRow->addWidget(phoneDownload);
    layout->addLayout(phoneRow);
    _iphoneApplicationDescriptionField = PreferenceControllerWindow::wrappingLabel();
    layout->addWidget(_iphoneApplicationDescriptionField);
    layout->addSpacing(8);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionDropbox")));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("dropboxSyncAutomatically"), QStringLiteral("MRDropboxSyncAutomatically")));
    auto *dropboxRow = new QHBoxLayout;
    auto *dropboxButton = PreferenceControllerWindow::actionButton(QStringLiteral("unlinkDropbox"), this, [this] { dropboxButtonAction(nullptr); });
    // Linking and unlinking the account is the sync panel's; here the button only names it.
    dropboxButton->setEnabled(false);
    dropboxRow->addWidget(dropboxButton);
    dropboxRow->addStretch(1);
    layout->addLayout(dropboxRow);
    layout->addStretch(1);
    // The menu is passed as its own sender because takeHelperApplication accepts no other object.
    // The same holds for the phone menu on the next line.
    connect(_helperApplicationsMenu, &QComboBox::activated, this, [this] { takeHelperApplication(_helperApplicationsMenu); });
    connect(_iPhoneApplicationsMenu, &QComboBox::activated, this, [this] { takeiPhoneApplication(_iPhoneApplicationsMenu); });
    return pane;
}

QWidget *PreferenceController::makeAdvancedPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(MRPreferencesAdvancedIdentifier);
    auto *layout = new QVBoxLayout(pane);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionSections")));
    layout->addWidget(PreferenceControllerWindow::checkBox(QStringLiteral("sectionUseAltitudeFilter"), MRSectionUseAltitudeFilter));
    auto *form = new QFormLayout;
    // The two interval resolutions allow two decimals; the perimeter and the fuzziness below are
    // shown as whole numbers.
    form->addRow(new QLabel(QStringLiteral("horizontalIntervalResolution")), PreferenceControllerWindow::numberField(MRHorizontalIntervalResolution, 2));
    form->addRow(new QLabel(QStringLiteral("verticalIntervalResolution")), PreferenceControllerWindow::numberField(MRVerticalIntervalResolution, 2));
    form->addRow(new QLabel(QStringLiteral("wayPointDefaultPerimeter")), PreferenceControllerWindow::numberField(QStringLiteral("MRWayPointDefaultPerimeter"), 0));
    form->addRow(new QLabel(QStringLiteral("lookupRouteFuzziness")), PreferenceControllerWindow::numberField(QStringLiteral("MRLookupRouteFuzziness"), 0));
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(PreferenceControllerWindow::sectionLabel(QStringLiteral("prefsSectionReset")));
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(PreferenceControllerWindow::actionButton(QStringLiteral("resetHiddenImportDates"), this, [this] { resetHiddenImportDates(nullptr); }));
    resetRow->addWidget(PreferenceControllerWindow::actionButton(QStringLiteral("resetPreferences"), this, [this] { resetPreferences(nullptr); }));
    resetRow->addStretch(1);
    layout->addLayout(resetRow);
    layout->addStretch(1);
    return pane;
}

void PreferenceController::awakeFromNib()
{
    HVWindowController::awakeFromNib();
    // The toolbar comes before the first pane is shown, because resizeToNewSize adds the toolbar's
    // height to that of the pane.
    setupToolbar();
    _bodyHeightFormatter->setTinyNumberFormat(true);
    // The panes are filled before they are measured, so that each is laid out with its texts.
    updateArobicZoneInfoField();
    setupHelperApplications();
    setupiPhoneApplications();
    // The kinds must be in the menu before the diaries are loaded. reloadDiaries selects the kind
    // of the current diary by searching the menu, and in an empty menu it would find none.
    populateSportKindMenu();
    reloadDiaries();
    updateUnitMenus();
    restoreCloudAccount();
    for (const QString &identifier : PreferenceControllerWindow::paneIdentifiers()) {
        QWidget *pane = paneViewForIdentifier(identifier);
        pane->adjustSize();
        // The width is at least 460 and the height is left as it is. A hint of 420 by 310 becomes
        // 460 by 310, while 510 by 310 stays unchanged.
        const QSize size = pane->sizeHint().expandedTo(QSize(460, 0));
        // The last branch takes whatever the tests above it do not name, which with the present
        // list is the advanced pane. A further identifier needs its own test before it.
        if (identifier == MRPreferencesGeneralIdentifier)
            _preferencePaneGeneralViewSize = size;
        else if (identifier == MRPreferencesPersonalIdentifier)
            _preferencePanePersonalViewSize = size;
        else if (identifier == MRPreferencesiPodIdentifier)
            _preferencePaneiPodViewSize = size;
        else if (identifier == MRPreferencesSyncIdentifier)
            _preferencePaneSyncViewSize = size;
        else
            _preferencePaneAdvancedViewSize = size;
    }
    // Has to follow the loop, since it reads the size that was just stored for the pane.
    setPreferencePane(MRPreferencesGeneralIdentifier);
    // The window opens where the user left it, the first time in the middle of the screen; the
    // pane decides its size.
    if (!platform::WindowFrame::restoreOrigin(this, PreferenceControllerWindow::FrameAutosaveName))
        platform::WindowFrame::placeNewWindow(this);
}

void PreferenceController::setupToolbar()
{
    _toolbar = new platform::Toolbar(MRPreferencesToolbarIdentifier, this);
    // weak_from_this is expired when no shared pointer owns the controller. The delegate is then
    // left unset, because there is no shared ownership to hand over.
    if (const std::weak_ptr<platform::Object> self = weak_from_this(); !self.expired())
        _toolbar->setDelegate(std::static_pointer_cast<PreferenceController>(self.lock()));
    _toolbar->setAllowsUserCustomization(false);
    _toolbar->setAutosavesConfiguration(true);
    _toolbar->setDisplayMode(platform::Toolbar::DisplayMode::IconAndLabel);
    _toolbar->attachToWindow(this);
    // Marks the pane that awakeFromNib shows at the end. The selection is set by hand because no
    // item was clicked.
    _toolbar->setSelectedItemIdentifier(MRPreferencesGeneralIdentifier);
    makeKeyAndOrderFront();
    // The window keeps the toolbar; the controller only needs it while it sets it up.
    _windowToolbar = _toolbar;
    _toolbar = nullptr;
}

void PreferenceController::setupLocalisation()
{
    HVWindowController::setupLocalisation();
    // Panes that are not shown are not inside the window's content.
    for (const QString &identifier : PreferenceControllerWindow::paneIdentifiers()) {
        if (QWidget *pane = paneViewForIdentifier(identifier))
            HVApplicationLocalizer::localizeView(pane, this);
    }
    // Filling an empty menu but not a filled one keeps a second localisation from adding the
    // entries twice. The order matters, because the position is the stored unit: 0 for
    // centimeters, 1 for inches.
    if (_measurementUnitMenu && _measurementUnitMenu->count() == 0) {
        _measurementUnitMenu->addItem(localizedStringForKey(QStringLiteral("centimeters")));
        _measurementUnitMenu->addItem(localizedStringForKey(QStringLiteral("inches")));
    }
    // Here position 0 stands for the nano maps and position 1 for the notes, matching what the
    // menu passes to setKindOfiPodExport.
    if (_iPodExportKindMenu && _iPodExportKindMenu->count() == 0) {
        _iPodExportKindMenu->addItem(localizedStringForKey(MRiPodExportAsNanoMaps));
        _iPodExportKindMenu->addItem(localizedStringForKey(MRiPodExportAsNotes));
    }
}

// Looks through three tables in turn before asking the base class. A lookup that gives back the
// key itself counts as a miss, so the first table with a different text wins and its place in the
// list decides between duplicates.
QString PreferenceController::localizedStringForKey(const QString &key)
{
    if (key.isNull())
        return {};
    for (const QString &table : {QStringLiteral("DiaryWindow"), QStringLiteral("MyDocument"), QStringLiteral("TNDropboxSync")}) {
        const QString text = HVApplicationLocalizer::localize(key, table);
        if (text != key)
            return text;
    }
    return HVWindowController::localizedStringForKey(key);
}

// An unknown identifier gives null, which setPreferencePane takes as a reason to leave the window
// as it is.
QWidget *PreferenceController::paneViewForIdentifier(const QString &identifier) const
{
    if (identifier == MRPreferencesGeneralIdentifier)
        return _preferencePaneGeneralView;
    if (identifier == MRPreferencesPersonalIdentifier)
        return _preferencePanePersonalView;
    if (identifier == MRPreferencesiPodIdentifier)
        return _preferencePaneiPodView;
    if (identifier == MRPreferencesSyncIdentifier)
        return _preferencePaneSyncView;
    if (identifier == MRPreferencesAdvancedIdentifier)
        return _preferencePaneAdvancedView;
    return nullptr;
}

// For an unknown identifier the result is an invalid size. setPreferencePane asks for a size after
// it has found the pane, so that result does not reach the window.
QSize PreferenceController::paneSizeForIdentifier(const QString &identifier) const
{
    if (identifier == MRPreferencesGeneralIdentifier)
        return _preferencePaneGeneralViewSize;
    if (identifier == MRPreferencesPersonalIdentifier)
        return _preferencePanePersonalViewSize;
    if (identifier == MRPreferencesiPodIdentifier)
        return _preferencePaneiPodViewSize;
    if (identifier == MRPreferencesSyncIdentifier)
        return _preferencePaneSyncViewSize;
    if (identifier == MRPreferencesAdvancedIdentifier)
        return _preferencePaneAdvancedViewSize;
    return {};
}

// The toolbar item's action names this method, and the identifier of the item that sent it is the
// pane to show. A sender of another type is ignored.
void PreferenceController::showPreferencePane(QObject *sender)
{
    if (auto *item = qobject_cast<platform::ToolbarItem *>(sender))
        setPreferencePane(item->itemIdentifier());
}

void PreferenceController::setPreferencePane(const QString &identifier)
{
    // Called for its effect alone; the panes must exist before one of them is looked up below.
    loadedWindow();
    if (identifier.isNull()) {
        // The window's content goes; the panes stay the controller's.
        if (QWidget *shown = takeCentralWidget()) {
            shown->setParent(this);
            shown->hide();
        }
        _preferencePane.clear();
        return;
    }
    QWidget *pane = paneViewForIdentifier(identifier);
    if (!pane)
        return;
    // Choosing the pane already on show skips the exchange but still goes through the resize
    // below.
    if (centralWidget() != pane) {
        if (QWidget *shown = takeCentralWidget()) {
            // The old pane has to be taken out first, because QMainWindow deletes a central widget
            // that another one replaces. taking it leaves it without an owner, so it becomes a
            // hidden child of the window again and can be shown later.
            shown->setParent(this);
            shown->hide();
        }
        setCentralWidget(pane);
        // The pane was hidden explicitly, so becoming the central widget does not make it visible
        // by itself.
        pane->show();
    }
    _preferencePane = identifier;
    resizeToNewSize(paneSizeForIdentifier(identifier));
}

void PreferenceController::resizeToNewSize(const QSize &size)
{
    // The window's frame is the content under the toolbar; the content's top edge, and so the
    // window's, stays where it is while the bottom follows the pane's height.
    const QRect frame = geometry();
    // A hidden or missing toolbar counts as 0. With the window at (100, 50), a toolbar of 40 and a
    // pane of 460 by 300, the content starts at y 90 and the new frame is (100, 50) with 460 by
    // 340.
    const int toolbarHeight = _windowToolbar && !_windowToolbar->isHidden() ? _windowToolbar->sizeHint().height() : 0;
    const QRect content(frame.x(), frame.y() + toolbarHeight, size.width(), size.height());
    const QRect newFrame(content.x(), frame.y(), content.width(), content.height() + toolbarHeight);
    // The previous pane left the window at a fixed size, and setGeometry is held to those limits.
    // Without lifting them first, a larger or smaller pane would keep the old size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(newFrame);
    // The user does not size the window: each pane has the size it was laid out for.
    setFixedSize(newFrame.size());
}

// The pane is set before the window comes to the front, so the user does not see the previous one
// first. The toolbar's selection follows by hand, since this route involves no click on an item.
void PreferenceController::activateWithPane(const QString &identifier)
{
    setPreferencePane(identifier);
    renewBindingsIfClosed();
    makeKeyAndOrderFront();
    if (_windowToolbar)
        _windowToolbar->setSelectedItemIdentifier(identifier);
}

// Covers a window that is shown by another way than activateWithPane. If the bindings were already
// renewed there, the test for a closed window is meant to end the second call.
void PreferenceController::showEvent(QShowEvent *event)
{
    HVWindowController::showEvent(event);
    renewBindingsIfClosed();
}

void PreferenceController::renewBindingsIfClosed()
{
    // An open window still has its observers, and setting up the bindings again would add them
    // twice. One that is not loaded has no panes to fill; awakeFromNib does that.
    if (!isWindowLoaded() || !isClosed())
        return;
    // A window shown again after its closing observes its values anew and shows them as they
    // are now.
    setupBindings();
    updateArobicZoneInfoField();
    setupHelperApplications();
    setupiPhoneApplications();
    reloadDiaries();
    updateUnitMenus();
    restoreCloudAccount();
}

// Carries the settings to the menus, the reverse of the activated handlers. setCurrentIndex does
// not emit activated, so showing a value does not store it again.
void PreferenceController::updateUnitMenus()
{
    if (_measurementUnitMenu)
        _measurementUnitMenu->setCurrentIndex(measurementUnit());
    if (_iPodExportKindMenu)
        _iPodExportKindMenu->setCurrentIndex(kindOfiPodExport());
}

// ---- Toolbar ----

platform::ToolbarItem *PreferenceController::toolbarItemForItemIdentifier(platform::Toolbar *, const QString &identifier, bool)
{
    // An identifier outside the list gets no item, because no pane could be shown for it.
    if (!PreferenceControllerWindow::paneIdentifiers().contains(identifier))
        return nullptr;
    auto *item = new platform::ToolbarItem(identifier);
    // One identifier serves as the key of the label, the name of the image and the choice of the
    // pane, so renaming it means renaming the text and the image too.
    const QString label = HVApplicationLocalizer::localize(identifier, PreferenceControllerWindow::PreferencesTable);
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setImage(UXKit::imageNamed(identifier, &platform::Bundle::named(QStringLiteral("Moravel"))));
    // The controller has more than one base class; the cast picks the one that the action target
    // works with.
    item->setTarget(platform::ActionTarget(static_cast<platform::Object *>(this)));
    item->setItemAction(QStringLiteral("showPreferencePane:"));
    return item;
}

QStringList PreferenceController::toolbarDefaultItemIdentifiers(platform::Toolbar *)
{
    return PreferenceControllerWindow::paneIdentifiers();
}

QStringList PreferenceController::toolbarAllowedItemIdentifiers(platform::Toolbar *)
{
    return PreferenceControllerWindow::paneIdentifiers();
}

QStringList PreferenceController::toolbarSelectableItemIdentifiers(platform::Toolbar *)
{
    return PreferenceControllerWindow::paneIdentifiers();
}

// No item depends on a condition, as each pane can be chosen at any time.
bool PreferenceController::validateToolbarItem(QObject *) const
{
    return true;
}

// ---- Bindings ----

void PreferenceController::setupBindings()
{
    HVWindowController::setupBindings();
    const platform::ObjectPtr defaults = PreferenceControllerWindow::defaultsObject();
    // Keys, context and object must match those in teardownBindings, or an observer would stay
    // registered after the window has closed. The context also tells observeValueForKeyPath that a
    // change is meant for the zone text.
    for (const QString &key : {QStringLiteral("HRMax"), QStringLiteral("HRRest")})
        defaults->addObserver(this, key, platform::KeyValueObservingOptionNew, PreferenceControllerWindow::HeartRateContext);
    _observingDefaults = true;
    if (_ibDiariesListView) {
        // The connection is kept so that teardownBindings can cut exactly this one. A second
        // connection after reopening would otherwise run the update twice for each change of row.
        _ibDiariesSelectionObserver =
            connect(_ibDiariesListView, &QListWidget::currentRowChanged, this, [this] { updateForSelectedDiaryChange(); });
        // Called once by hand, because a row selected before the connection existed reported
        // nothing.
        updateForSelectedDiaryChange();
    }
    HVTrace(QStringLiteral("prefs setupBindings"));
}

void PreferenceController::teardownBindings()
{
    HVTrace(QStringLiteral("prefs teardownBindings"));
    // The flag makes a repeated teardown skip the removal, so observers are not removed when none
    // are registered.
    if (_observingDefaults) {
        const platform::ObjectPtr defaults = PreferenceControllerWindow::defaultsObject();
        for (const QString &key : {QStringLiteral("HRMax"), QStringLiteral("HRRest")})
            defaults->removeObserver(this, key, PreferenceControllerWindow::HeartRateContext);
        _observingDefaults = false;
    }
    disconnect(_ibDiariesSelectionObserver);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The base class comes last, the reverse of setupBindings, where it comes first.
    HVWindowController::teardownBindings();
}

void PreferenceController::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                  const platform::KeyValueChange &change, void *context)
{
    // The key path needs no test, since the two heart rates are the keys registered here with this
    // context and both lead to the same update. Changes with another context belong to the base
    // class.
    if (context == PreferenceControllerWindow::HeartRateContext) {
        updateArobicZoneInfoField();
        return;
    }
    HVWindowController::observeValueForKeyPath(keyPath, object, change, context);
}

void PreferenceController::windowWillClose()
{
    // A field left without pressing Return still counts.
    takeCloudAccount();
    HVWindowController::windowWillClose();
    // The position alone is kept, as the size follows from the pane. It is saved before close,
    // which ends the window's observations.
    platform::WindowFrame::saveOrigin(this, PreferenceControllerWindow::FrameAutosaveName);
    // Closing ends the observations; the controller stays the shared one and renews them when
    // the window is shown again.
    close();
}

// ---- Athlete and heart rate ----

std::shared_ptr<MRActivityStoreControlling> PreferenceController::activityStoreController()
{
    return MRActivityStoreControlling::sharedStoreController();
}

// Null when there is no store or the store has no active athlete, so callers test the result
// before they use it.
std::shared_ptr<ASAthlete> PreferenceController::activeAthlete() const
{
    const auto store = activityStoreController();
    return store ? store->activeAthlete() : nullptr;
}

void PreferenceController::estimateMaxHeartrate(QObject *)
{
    const std::shared_ptr<ASAthlete> athlete = activeAthlete();
    if (!athlete)
        return;
    athlete->updateMaxHeartRate();
    // The fields bound to the athlete's maximum show the new value.
    willChangeValueForKey(QStringLiteral("activeAthlete"));
    didChangeValueForKey(QStringLiteral("activeAthlete"));
    // Called directly, so that the zone text is refreshed even if no change of the HRMax default
    // is reported.
    updateArobicZoneInfoField();
}

void PreferenceController::updateArobicZoneInfoField()
{
    if (!_arobicZoneInfoField)
        return;
    // A zone only beside the heart rates it comes from: while the pane shows a maximum or a
    // resting heart rate of 0, a zone (the athlete's estimate) would contradict the fields.
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Both rates must be above 0. With a maximum of 190 and a resting rate of 0 the athlete is not
    // even asked, and the field shows "-".
    const bool ratesShown = defaults.doubleForKey(QStringLiteral("HRMax")) > 0 && defaults.doubleForKey(QStringLiteral("HRRest")) > 0;
    const std::shared_ptr<ASAthlete> athlete = ratesShown ? activeAthlete() : nullptr;
    const ASAthlete::HeartRateRange zone1 = athlete ? athlete->heartRateRangeForZone(1) : ASAthlete::HeartRateRange();
    const ASAthlete::HeartRateRange zone0 = athlete ? athlete->heartRateRangeForZone(0) : ASAthlete::HeartRateRange();
    if (zone1.length != 0 && zone0.length != 0) {
        const QString format = HVApplicationLocalizer::localize(QStringLiteral("arobicZoneInfo"), PreferenceControllerWindow::PreferencesTable);
        // The ranges hold a start and a length, while the text wants a start and an end. Zone 1 at
        // 120 with length 20 and zone 0 at 140 with length 15 give 120, 140, 140 and 155, in that
        // order.
        _arobicZoneInfoField->setText(MRStringWithFormat(
            format, {zone1.location, zone1.location + zone1.length, zone0.location, zone0.location + zone0.length}));
    } else {
        _arobicZoneInfoField->setText(QStringLiteral("-"));
    }
}

// ---- Sport diaries ----

std::shared_ptr<ASSportDiary> PreferenceController::selectedDiary() const
{
    // A row of the list is an index into _sportDiaries, so both must hold the same diaries in the
    // same order; reloadDiaries keeps them so. No selection gives row -1, and the result is null.
    if (!_ibDiariesListView)
        return nullptr;
    const int row = _ibDiariesListView->currentRow();
    return row >= 0 && row < _sportDiaries.size() ? _sportDiaries.at(row) : nullptr;
}

// A diary that is not in the list has index -1, which clears the selection. While the bindings are
// set up, a change of row also updates the sport and speed controls.
void PreferenceController::selectDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    if (_ibDiariesListView)
        _ibDiariesListView->setCurrentRow(int(_sportDiaries.indexOf(diary)));
}

void PreferenceController::reloadDiaries()
{
    if (!_ibDiariesListView)
        return;
    // Taken before the list is replaced, because it is found by row in the old list. The shared
    // pointer also keeps the diary alive through the reload if the store has just deleted it.
    const std::shared_ptr<ASSportDiary> selected = selectedDiary();
    const std::shared_ptr<ASAthlete> athlete = activeAthlete();
    _sportDiaries = athlete ? athlete->sportDiaries() : QList<std::shared_ptr<ASSportDiary>>();
    // The comparison below reads the date through the pointer, so null entries have to go first.
    _sportDiaries.removeAll(nullptr);
    // The sort is stable, so diaries with the same date keep the order in which the athlete lists
    // them.
    std::stable_sort(_sportDiaries.begin(), _sportDiaries.end(),
                     [](const auto &a, const auto &b) { return a->date() < b->date(); });
    // Clearing and refilling would report row changes while the widget and _sportDiaries do not
    // yet match. The signals are held back, and one update at the end does the work for all of
    // them.
    const QSignalBlocker blocker(_ibDiariesListView);
    _ibDiariesListView->clear();
    for (const auto &diary : _sportDiaries) {
        const QString title = diary->title().isEmpty() ? localizedStringForKey(QStringLiteral("noName")) : diary->title();
        _ibDiariesListView->addItem(title);
    }
    // The selection stays with its diary, else the first diary is selected.
    const qsizetype row = selected ? _sportDiaries.indexOf(selected) : -1;
    // If the selected diary was removed, the search gives -1 and row 0 is taken instead; with no
    // diaries left, the row is -1 and nothing is selected.
    _ibDiariesListView->setCurrentRow(row >= 0 ? int(row) : (_sportDiaries.isEmpty() ? -1 : 0));
    updateForSelectedDiaryChange();
}

void PreferenceController::addSportActivityDiary(QObject *)
{
    const auto store = activityStoreController();
    const std::shared_ptr<ASAthlete> athlete = activeAthlete();
    if (!store || !athlete)
        return;
    const std::shared_ptr<ASSportDiary> diary = store->addDiaryWithSportKind(AddedDiarySportKind, athlete);
    reloadDiaries();
    // reloadDiaries keeps the earlier selection, so the new diary has to be selected afterwards,
    // once it is in the list.
    if (diary)
        selectDiary(diary);
}

void PreferenceController::removeSportActivityDiary(QObject *)
{
    const std::shared_ptr<ASSportDiary> diary = selectedDiary();
    const auto store = activityStoreController();
    if (!diary || !store)
        return;
    // Entries are tested before the count, so the last diary is refused for its entries if it has
    // some, and otherwise for being the last. Of two empty diaries one can be removed, and the
    // other then stays.
    if (!diary->isEmpty()) {
        showRefusal(QStringLiteral("canNotRemoveSportActivityDiaryWithEntriesContained"));
        return;
    }
    if (_sportDiaries.size() <= 1) {
        showRefusal(QStringLiteral("canNotRemoveLastSportActivityDiary"));
        return;
    }
    store->deleteDiary(diary);
    reloadDiaries();
}

// One key gives both texts: canNotRemoveLastSportActivityDiary is the title, and the same key with
// Detail appended is the explanation. A new refusal therefore needs two entries in the string
// tables.
void PreferenceController::showRefusal(const QString &key)
{
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localizedStringForKey(key), HVStringLocalizer::localize(QStringLiteral("%1Detail").arg(key), this));
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(isVisible() ? this : nullptr);
}

// Each entry carries its kind as item data, from 0 up to SportKindCount - 1. The other methods go
// by that number and not by the row.
void PreferenceController::populateSportKindMenu()
{
    if (!_ibSportKindMenu)
        return;
    _ibSportKindMenu->clear();
    for (int kind = 0; kind < SportKindCount; ++kind)
        _ibSportKindMenu->addItem(SportActivityTools::localizedNameForSportKind(unsigned(kind)), kind);
}

void PreferenceController::takeSelectedSportKind()
{
    const std::shared_ptr<ASSportDiary> diary = selectedDiary();
    // An index of -1 means that no kind is chosen, and its empty data would read as kind 0, so the
    // diary is left alone then.
    if (diary && _ibSportKindMenu && _ibSportKindMenu->currentIndex() >= 0)
        diary->setKind(_ibSportKindMenu->currentData().toULongLong());
    // The speed unit is asked from the diary again, since it may differ for the new kind.
    updateForSpeedUnitChange();
}

void PreferenceController::updateForSelectedDiaryChange()
{
    const std::shared_ptr<ASSportDiary> diary = selectedDiary();
    if (_ibSportKindMenu) {
        // The data was stored as int and is searched for as int. Without a diary, or with a kind
        // the menu does not hold, the index is -1 and the menu shows no choice.
        _ibSportKindMenu->setCurrentIndex(diary ? _ibSportKindMenu->findData(int(diary->kind())) : -1);
        _ibSportKindMenu->setEnabled(diary != nullptr);
        _ibSportKindMenu->update();
    }
    updateForSpeedUnitChange();
}

void PreferenceController::updateForSpeedUnitChange()
{
    const std::shared_ptr<ASSportDiary> diary = selectedDiary();
    if (_ibBaseSpeedTextField)
        _ibBaseSpeedTextField->setEnabled(diary != nullptr);
    // Without a diary the old speed must not stay in the field, and the stored speed unit is left
    // as it was.
    if (!diary) {
        if (_ibBaseSpeedTextField)
            _ibBaseSpeedTextField->clear();
        return;
    }
    const QString unit = diary->speedUnit();
    // The base type is set before the speed is formatted below, or the number would appear in the
    // unit of the diary selected before.
    _baseSpeedFormatter->setBaseType(unit == QLatin1String("Time") ? SpeedFormatter::Pace : SpeedFormatter::DistancePerHour);
    // The stored speed unit follows the selected diary, so selecting a diary is enough to change
    // this setting.
    platform::UserDefaults::standard().setString(unit, SpeedUnitsKey);
    if (_ibBaseSpeedTextField) {
        const std::optional<double> speed = diary->defaultSpeed();
        _ibBaseSpeedTextField->setText(speed ? _baseSpeedFormatter->stringForObjectValue(*speed) : QString());
    }
}

// ---- Helper and phone applications ----

void PreferenceController::setupHelperApplications()
{
    if (!_helperApplicationsMenu)
        return;
    // Rebuilding the menu is not a choice by the user, so its signals are held back until the
    // method returns.
    const QSignalBlocker blocker(_helperApplicationsMenu);
    _helperApplicationsMenu->clear();
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (manager) {
        const QString current = helperApplicationIdentifier();
        for (const QVariantMap &helper : manager->helperApplicationsForType(MRHelperApplicationsManager::LaunchImportType)) {
            const QString identifier = helper.value(MRHelperApplicationsManager::IdentifierKey).toString();
            // The name is what the user sees; the identifier goes along as item data and is what
            // takeHelperApplication reads back.
            _helperApplicationsMenu->addItem(helper.value(MRHelperApplicationsManager::NameKey).toString(), identifier);
            if (identifier == current)
                _helperApplicationsMenu->setCurrentIndex(_helperApplicationsMenu->count() - 1);
        }
    }
    if (_helperApplicationDescriptionField)
        _helperApplicationDescriptionField->setText(descriptionForHelperApplication());
    PreferenceControllerWindow::enableDownload(this, QStringLiteral("helperApplicationDownload"), helperApplicationIdentifier());
}

// Works as setupHelperApplications does, but lists the applications of the Bonjour import type and
// compares them with the phone application's identifier.
void PreferenceController::setupiPhoneApplications()
{
    if (!_iPhoneApplicationsMenu)
        return;
    const QSignalBlocker blocker(_iPhoneApplicationsMenu);
    _iPhoneApplicationsMenu->clear();
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (manager) {
        const QString current = iphoneApplicationIdentifier();
        for (const QVariantMap &helper : manager->helperApplicationsForType(MRHelperApplicationsManager::BonjourImportType)) {
            const QString identifier = helper.value(MRHelperApplicationsManager::IdentifierKey).toString();
            _iPhoneApplicationsMenu->addItem(helper.value(MRHelperApplicationsManager::NameKey).toString(), identifier);
            if (identifier == current)
                _iPhoneApplicationsMenu->setCurrentIndex(_iPhoneApplicationsMenu->count() - 1);
        }
    }
    if (_iphoneApplicationDescriptionField)
        _iphoneApplicationDescriptionField->setText(descriptionForIphoneApplication());
    PreferenceControllerWindow::enableDownload(this, QStringLiteral("iphoneApplicationDownload"), iphoneApplicationIdentifier());
}

void PreferenceController::takeHelperApplication(QObject *sender)
{
    // The assertion's result also serves as the guard: a null or foreign sender ends the method
    // before the menu is read.
    if (!HVAssert(sender && sender == _helperApplicationsMenu))
        return;
    const QString identifier = _helperApplicationsMenu->currentData().toString();
    const auto manager = MRHelperApplicationsManager::sharedManager();
    // activated is also sent when the user picks the entry already chosen. Comparing the
    // identifiers stops that here, before anything is stored or announced.
    if (!manager || identifier.isEmpty() || identifier == helperApplicationIdentifier())
        return;
    manager->setSelectedHelperApplicationIdentifier(identifier, MRHelperApplicationsManager::LaunchImportType);
    // Comes after the new identifier is set, because the description and the download button are
    // worked out from the stored choice.
    updateForHelperApplication();
}

void PreferenceController::takeiPhoneApplication(QObject *sender)
{
    if (!HVAssert(sender && sender == _iPhoneApplicationsMenu))
        return;
    const QString identifier = _iPhoneApplicationsMenu->currentData().toString();
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager || identifier.isEmpty() || identifier == iphoneApplicationIdentifier())
        return;
    // The import type keeps this choice apart from that of the helper application, which is set
    // through the same manager method.
    manager->setSelectedHelperApplicationIdentifier(identifier, MRHelperApplicationsManager::BonjourImportType);
    updateForiPhoneApplication();
}

void PreferenceController::updateForHelperApplication()
{
    // Nothing changes between the two calls. The description is derived from the selected
    // identifier, which is already new, and the pair tells observers to read it again.
    willChangeValueForKey(QStringLiteral("descriptionForHelperApplication"));
    didChangeValueForKey(QStringLiteral("descriptionForHelperApplication"));
    if (_helperApplicationDescriptionField)
        _helperApplicationDescriptionField->setText(descriptionForHelperApplication());
    PreferenceControllerWindow::enableDownload(this, QStringLiteral("helperApplicationDownload"), helperApplicationIdentifier());
}

void PreferenceController::updateForiPhoneApplication()
{
    willChangeValueForKey(QStringLiteral("descriptionForIphoneApplication"));
    didChangeValueForKey(QStringLiteral("descriptionForIphoneApplication"));
    if (_iphoneApplicationDescriptionField)
        _iphoneApplicationDescriptionField->setText(descriptionForIphoneApplication());
    PreferenceControllerWindow::enableDownload(this, QStringLiteral("iphoneApplicationDownload"), iphoneApplicationIdentifier());
}

QString PreferenceController::descriptionForHelperApplication() const
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager)
        return {};
    const QVariantMap helper = manager->helperApplicationWithIdentifier(helperApplicationIdentifier());
    if (helper.isEmpty())
        return {};
    // The text is localised before the placeholder is filled in, since the placeholder stands in
    // the translated text. "Open <applicationName>" with the program "Runner" becomes "Open
    // Runner".
    QString text =
        HVApplicationLocalizer::localize(helper.value(MRHelperApplicationsManager::DescriptionKey).toString(), PreferenceControllerWindow::PreferencesTable);
    return text.replace(QStringLiteral("<applicationName>"), helper.value(MRHelperApplicationsManager::ProgramKey).toString());
}

QString PreferenceController::descriptionForIphoneApplication() const
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString identifier = iphoneApplicationIdentifier();
    // Without a chosen phone application the text is empty, and the general remark about viewing
    // details is left out too.
    if (!manager || identifier.isEmpty())
        return {};
    const QVariantMap helper = manager->helperApplicationWithIdentifier(identifier);
    // Phone applications have no program of their own on this computer: their name stands in.
    const QString name = helper.value(MRHelperApplicationsManager::ProgramKey, helper.value(MRHelperApplicationsManager::NameKey)).toString();
    const QString description =
        HVApplicationLocalizer::localize(helper.value(MRHelperApplicationsManager::DescriptionKey).toString(), PreferenceControllerWindow::PreferencesTable);
    // Both parts go into one arg call, which fills the markers in a single pass, so a "%2" inside
    // the description would stay as it is. Joining them first lets the replacement below reach
    // placeholders in either part.
    QString text = QStringLiteral("%1 %2").arg(description, HVApplicationLocalizer::localize(QStringLiteral("desciPhoneAppViewDetails"), PreferenceControllerWindow::PreferencesTable));
    return text.replace(QStringLiteral("<applicationName>"), name);
}

// Works from the stored identifier and not from the menu's current entry. takeHelperApplication
// keeps the two together when the user chooses.
void PreferenceController::showSelectedHelperApplicationDownload(QObject *)
{
    if (const auto manager = MRHelperApplicationsManager::sharedManager())
        manager->openURLForHelperApplicationWithIdentifier(helperApplicationIdentifier());
}

void PreferenceController::showSelectedIphoneApplicationDownload(QObject *)
{
    if (const auto manager = MRHelperApplicationsManager::sharedManager())
        manager->openURLForHelperApplicationWithIdentifier(iphoneApplicationIdentifier());
}

// ---- Other actions ----

QString PreferenceController::dropboxButtonTitle()
{
    return HVStringLocalizer::localize(QStringLiteral("unlinkDropbox"), this);
}

void PreferenceController::dropboxButtonAction(QObject *)
{
    // The Dropbox link belongs to the sync panel, which keeps its own button.
}
