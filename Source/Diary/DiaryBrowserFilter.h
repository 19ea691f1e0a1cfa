#pragma once

#include "HVViewControllerMRV.h"

#include "HVModelDisplayDataSource.h"

#include "Platform/Foundation/MutableDictionary.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <memory>

class DiaryBrowserController;
class HVLabelGridView;


// The pane in which the user picks the diary browser's filters: one radio row per filter (diary,
// calendar, profile, equipment and workout type), each under a section header, with "show all"
// first. The browser hands it a working copy of its filters; Apply gives the edited copy back,
// Cancel drops it. Either way the pane closes, tells the browser, and is not used again.
// Main thread only.
class DiaryBrowserFilter : public HVViewControllerMRV, public HVModelDisplayDataSourceDelegate
{
    Q_OBJECT

public:
    // The radio rows' keys, which are the filter collection's keys.
    static inline const QString DiaryKey = QStringLiteral("diary");
    static inline const QString CalendarKey = QStringLiteral("calendar");
    static inline const QString ProfileKey = QStringLiteral("profile");
    static inline const QString EquipmentKey = QStringLiteral("equipment");
    static inline const QString WorkoutTypeKey = QStringLiteral("workoutType");
    // At most this many recently used pieces of equipment are offered.
    static constexpr std::uint64_t EquipmentLimit = 10;

    explicit DiaryBrowserFilter(QWidget *parent = nullptr);
    DiaryBrowserFilter(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~DiaryBrowserFilter() override;

    QString nibName() const override;

    // Out of line, like filterGridView(): the browser's header includes this one, and the grid's
    // type is only declared here.
    DiaryBrowserController *owner() const;
    void setOwner(DiaryBrowserController *owner);
    const std::shared_ptr<platform::MutableDictionary> &workFilterPredicateCollection() const
    {
        return _workFilterPredicateCollection;
    }
    void setWorkFilterPredicateCollection(const std::shared_ptr<platform::MutableDictionary> &collection)
    {
        _workFilterPredicateCollection = collection;
    }

    void open(QObject *sender) override;
    void apply(QObject *sender);
    void cancel(QObject *sender) override;
    void closeView(QObject *sender) override;

    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    void reloadLabelGridView(HVLabelGridView *gridView);

    void viewDidLoad() override;
    void dispose() override;
    QString localizedStringForKey(const QString &key) override;

    HVLabelGridView *filterGridView() const;
    QPushButton *applyButton() const { return _applyButton; }
    QPushButton *cancelButton() const { return _cancelButton; }

protected:
    void loadView() override;

private:
    QPointer<HVLabelGridView> ibFilterGridView;
    std::shared_ptr<platform::MutableDictionary> _workFilterPredicateCollection;
    // The browser outlives the pane: it closes the pane before it goes.
    QPointer<DiaryBrowserController> _owner;
    QPointer<QPushButton> _applyButton;
    QPointer<QPushButton> _cancelButton;
};
