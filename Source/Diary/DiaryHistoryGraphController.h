#pragma once

#include "HVViewControllerMRV.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ASSportDiary;
class ASTemporaryHistoryPeriod;
class DiaryHistoryGraphDataSource;
class HVExtendedArrayController;
class HVGraph2Row;

namespace platform {
class ArrayController;
}

// The weeks graph of the diary window: the entries the window shows, grouped into calendar
// weeks (one data object per week that has entries), with the weekly distance always shown and
// nine optional rows of weekly totals and averages, a date scale with week or month labels,
// legend totals and selection texts. The weeks selected follow the entries selected in the
// diary window. The controller answers the graph's texts for week ranges and axis labels.
//
// Reloads asked for by changes of the entries or of the sport diary are folded on the main task
// queue into one, 0.1 s after the last request; the diary window's own reloads run at once.
// Main thread only.
class DiaryHistoryGraphController : public HVViewControllerMRV,
                                    public HVGraph2ViewDelegate,
                                    public platform::KeyValueObserver
{
    Q_OBJECT

public:
    static constexpr quintptr EntriesContext = 1001;
    static constexpr double WeekInterval = 604800.0;
    static inline const QString AutosaveName = QStringLiteral("RunLogHistoryGraphView");
    // The grid that labels the distance row with its values.
    static inline const QString DistanceValuesRowIdentifier = QStringLiteral("distanceValues");

    // The diary window stays the owner of both; the controller keeps the diary.
    DiaryHistoryGraphController(DiaryHistoryGraphDataSource *runLog, const std::shared_ptr<ASSportDiary> &sportsActivity,
                                QWidget *parent = nullptr);
    ~DiaryHistoryGraphController() override;

    HVGraph2View *graphView() const { return _graphView; }
    void setGraphView(HVGraph2View *graphView) { _graphView = graphView; }
    std::shared_ptr<ASSportDiary> sportAcitivity() const { return _sportAcitivity; }
    // A different diary is kept and a reload queued.
    void setSportActivity(const std::shared_ptr<ASSportDiary> &sportActivity);
    const std::shared_ptr<HVExtendedArrayController> &historyWeeksArrayController() const
    {
        return _historyWeeksArrayController;
    }
    const QList<std::shared_ptr<ASTemporaryHistoryPeriod>> &weeks() const { return _weeks; }
    double weeksInterval() const { return _weeksInterval; }

    // Sent once the diary window's views exist.
    void awake() override;
    void setupBindings() override;
    void teardownBindings() override;
    // Builds the weeks and the rows again and reloads the graph.
    void reloadData();
    // Whether the graph lies in a window.
    bool isGraphVisible() const;
    // Marks the weeks from the week of `from` to that of `to`; no dates clear the marking. The
    // weeks of a later reload are marked for the same dates.
    void setSelecedWeeksFromDate(const std::optional<platform::Date> &from, const std::optional<platform::Date> &to);
    // The last made week that holds the date, or nullptr.
    std::shared_ptr<ASTemporaryHistoryPeriod> weekEntryForDate(const std::optional<platform::Date> &date) const;
    platform::ObjectList filteredEntries() const;
    QString windowNibName() const;
    // Drops the graph and the calls still queued; the diary window tears the bindings down first.
    void dispose() override;

    // ---- The graph's questions ----

    QString localizedStringForKey(const QString &key) override;
    std::optional<QString> graphViewStringForObjectsRange(HVGraph2View *graphView, const platform::ObjectList &objects,
                                                          const QString &keyPath) override;
    std::optional<QString> graphRowStringForDouble(HVGraph2Row &row, double value) override;

    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

private:
    void setupContent();
    void addCustomRow(const QString &identifier, unsigned color, const std::shared_ptr<platform::Formatter> &formatter);
    void addSelectionLabelsForRow(const QString &identifier, const QString &title,
                                  const std::shared_ptr<platform::Formatter> &formatter);
    QString titleForRow(const QString &identifier) const;
    void queueReloadData();
    QString taskSignature() const;
    QList<std::shared_ptr<ASTemporaryHistoryPeriod>> arrangedWeeks() const;

    DiaryHistoryGraphDataSource *_runLog = nullptr;
    std::shared_ptr<ASSportDiary> _sportAcitivity;
    std::shared_ptr<HVExtendedArrayController> _historyWeeksArrayController;
    QList<std::shared_ptr<ASTemporaryHistoryPeriod>> _weeks;
    double _weeksInterval = WeekInterval;
    // The dates of the entries selected in the diary window, which the weeks made anew by each
    // reload are marked for.
    std::optional<platform::Date> _selectedFrom;
    std::optional<platform::Date> _selectedTo;
    QPointer<HVGraph2View> _graphView;
    std::shared_ptr<platform::ArrayController> _observedEntriesController;
};
