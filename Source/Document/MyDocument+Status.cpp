/*
 * Decides what the document's status line shows and for how long, and runs the progress sheet.
 * Texts for the selection, the route being laid out, warnings and hints all pass through
 * setStatusText(), which weighs the new state against the last one and shows, delays or drops the
 * text. A warning is held until the user presses a key or mouse button, which a filter on the
 * application watches for. updateStatusText() rebuilds the text from the current selection and is
 * the way back once a message is removed. The remaining methods format names, distances and
 * directions for these texts.
 */
#include "MyDocument.h"

#include "ASActivity.h"
#include "DurationFormatter.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVStringLocalizer.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "GeoViewPackage/MRLayoutElementController.h"

#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RunLoop.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// The status texts: the main bundle's default table, where a missing key shows nothing rather
// than the key.
QString statusText(const QString &key)
{
    // The fallback is empty but not null, and setStatusText() tells the two apart: null asks it to
    // clear the line, while an empty text keeps its state and obeys the priority rule.
    return platform::Bundle::main().stringsTable(QString()).value(key, QStringLiteral(""));
}

QString statusImageName(unsigned long state)
{
    switch (state) {
    case MyDocument::StatusStateInformation:
        return QStringLiteral("statusInfo");
    case MyDocument::StatusStateNextStep:
        return QStringLiteral("statusNext");
    case MyDocument::StatusStateCompleted:
        return QStringLiteral("statusCompleted");
    case MyDocument::StatusStateCaution:
        return QStringLiteral("statusCaution");
    default:
        // An empty name tells setStatusText() to clear the picture.
        return {};
    }
}

// Ends a held warning at the user's next press of a key or a mouse button anywhere in the
// application: the click or key that answers the warning. Looks only at events of its own
// thread's widgets: an application-wide filter also sees events that other threads post, and
// those are theirs until their receiver has them; presses go to widgets.
class WarningHoldWatcher : public QObject
{
public:
    explicit WarningHoldWatcher(std::function<void()> release)
        : _release(std::move(release))
    {
        // Installed on the application object, so presses in any of its windows arrive here. Qt
        // drops the filter when the watcher is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->thread() != thread() || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        // Qt sends this before the key press, and a key used as a shortcut may never arrive as a
        // KeyPress at all.
        case QEvent::ShortcutOverride:
            // The function is taken out before it is called, so it runs once even though a single
            // key can bring both ShortcutOverride and KeyPress before the watcher is deleted.
            if (_release)
                std::exchange(_release, {})();
            // Deferred because the watcher is still running its own event filter here.
            deleteLater();
            break;
        default:
            break;
        }
        // The event goes on to its receiver, so the click that ends the hold also does its normal
        // work.
        return false;
    }

private:
    std::function<void()> _release;
};

} // namespace

// ---- Showing a text ----

void MyDocument::setStatusText(const QString &text, unsigned long state)
{
    // A warning the user has not answered yet stays: the selection updates that follow the
    // refused click would otherwise replace it before it could be read.
    if (_warningHeld && state < StatusStateCaution)
        return;
    QString shown = text;
    // Null means "clear the line" and forces the state to none. An empty text is an ordinary text
    // and may have to wait like any other.
    if (text.isNull()) {
        // Clearing always wins: the time of the last text no longer holds anything back.
        _lastStatusEvent = 0;
        shown = QStringLiteral("");
        state = StatusStateNone;
    }
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // A text of lower state waits until the last one has had its full interval; an equal or higher
    // state replaces it at once. With an interval of 3 seconds, a text shown at 100 and a lower
    // one arriving at 101, the wait is 100 + 3 - 101 = 2 seconds.
    if (state < _lastStatusState && _lastStatusEvent + StatusPriorityInterval > now) {
        // There is room for one waiting text, so a later one replaces it.
        _pendingStatusText = shown;
        _pendingStatusState = state;
        // The delayed call may come after the document is gone, so it holds only a weak pointer.
        // weak_from_this() yields an empty pointer where shared_from_this() would throw for a
        // document not owned by a shared pointer.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(weak_from_this().lock());
        auto &loop = platform::RunLoop::main();
        // Keeps a single request scheduled however many texts arrive during the wait.
        loop.cancelPerformRequests(this, PendingStatusTextSelector);
        loop.performAfterDelay(this, PendingStatusTextSelector, _lastStatusEvent + StatusPriorityInterval - now, [weakSelf] {
            if (const auto self = weakSelf.lock())
                self->showPendingStatusText();
        });
        return;
    }
    // The text shown now is newer than the waiting one, which would otherwise replace it when its
    // delay runs out.
    if (!_pendingStatusText.isNull()) {
        _pendingStatusText = QString();
        platform::RunLoop::main().cancelPerformRequests(this, PendingStatusTextSelector);
    }
    if (_statusImageView) {
        const QString imageName = statusImageName(state);
        if (imageName.isEmpty())
            _statusImageView->clear();
        else {
            const QIcon icon = UXKit::imageNamed(imageName, &platform::Bundle::main());
            // At least 16, so that a label that has no height yet still gets a visible icon.
            const int side = std::max(_statusImageView->height(), 16);
            const qreal scale = _statusImageView->devicePixelRatioF();
            // Painted onto a cleared canvas: the icon's own pixmaps leave the transparent
            // parts of the artwork undefined, which shows as noise around the icon.
            QPixmap pixmap(QSize(side, side) * scale);
            // The canvas is larger by the screen's ratio, while the painter keeps using logical
            // units: side 16 at ratio 2 gives 32 x 32 pixels, painted as 0 to 16.
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            icon.paint(&painter, QRect(0, 0, side, side));
            // Painting has to be finished before the pixmap is handed to the label.
            painter.end();
            _statusImageView->setPixmap(pixmap);
        }
    }
    if (_statusTextField)
        _statusTextField->setText(shown);
    // Both values feed the priority test of the next call. A text that was delayed or dropped
    // returns earlier and leaves them unchanged.
    _lastStatusEvent = now;
    _lastStatusState = state;
}

void MyDocument::showPendingStatusText()
{
    // Null stands for "nothing waiting"; a waiting text is never null, because setStatusText()
    // turns null into an empty string first.
    if (_pendingStatusText.isNull())
        return;
    const QString text = std::exchange(_pendingStatusText, QString());
    // Its wait is over: the rule that held it back no longer applies to it.
    _lastStatusEvent = 0;
    setStatusText(text, _pendingStatusState);
}

// ---- The current selection ----

void MyDocument::updateStatusText()
{
    // The first match wins: a route being laid out, then the selected activity, the active route,
    // the section and the way point. With none of them the line is cleared.
    if (isInInteractiveLookupRouteMode()) {
        controllerDidChangeInteractiveLookupRoute(nullptr);
        return;
    }
    if (const auto activity = selectedActivity()) {
        setStatusTextForActivity(activity);
        return;
    }
    if (const auto route = activeRouteFromTrackContainer()) {
        // A selected check point is more specific than its route, so its text is preferred.
        if (const auto checkPoint = selectedRouteCheckPoint())
            setStatusTextForRouteCheckPoint(checkPoint);
        else
            setStatusTextForRoute(route);
        return;
    }
    if (modelController()) {
        if (const auto section = modelController()->selectedSection()) {
            setStatusTextForSection(section);
            return;
        }
        if (const auto wayPoint = modelController()->selectedWayPoint()) {
            setStatusTextForWayPoint(wayPoint);
            return;
        }
    }
    setStatusText(QString(), StatusStateNone);
}

// A null way point is shown like an unnamed one.
void MyDocument::setStatusTextForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    const QString name = defaultStringForName(wayPoint ? wayPoint->name() : QString());
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPoint")), {name}), StatusStateInformation);
}

void MyDocument::setStatusTextForSection(const std::shared_ptr<MRSection> &section)
{
    // Leaves the current text in place, unlike the route and activity versions, which blank it for
    // null.
    if (!section)
        return;
    // Comment and distance are joined first, because the localized sentence is given a single
    // description.
    const QString description = MRStringWithFormat(
        QStringLiteral("%@, %@"),
        {defaultStringForName(section->comment()), LocalizedDistanceFormatter::stringForDouble(section->distance())});
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedSection")), {description}),
                  StatusStateInformation);
}

void MyDocument::setStatusTextForRoute(const std::shared_ptr<MRRoute> &route)
{
    const QString text = stringWithFormat(statusText(QStringLiteral("selectedRouteStatusText")), route);
    // The formatter returns null for a null route. Passed on as null it would clear the line at
    // once; as an empty text it waits its turn behind a more important message.
    setStatusText(text.isNull() ? QStringLiteral("") : text, route ? StatusStateInformation : StatusStateNone);
}

void MyDocument::setStatusTextForActivity(const std::shared_ptr<ASActivity> &activity)
{
    const QString text = stringWithFormat(statusText(QStringLiteral("selectedActivityStatusText")), activity);
    setStatusText(text.isNull() ? QStringLiteral("") : text, activity ? StatusStateInformation : StatusStateNone);
}

void MyDocument::setStatusTextForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint) {
        setStatusText(QStringLiteral(""), StatusStateNone);
        return;
    }
    const QString name = defaultStringForName(checkPoint->name());
    const auto &following = checkPoint->followingSection();
    // Only a following section with a comment can be named; the end of the route and unnamed
    // sections get the plain way point text.
    if (following && !following->comment().isEmpty()) {
        setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPointInRouteWithSection")),
                                         {name, longStringForDirection(checkPoint->directionSign()), following->comment()}),
                      StatusStateInformation);
        return;
    }
    setStatusText(MRStringWithFormat(statusText(QStringLiteral("selectedWayPoint")), {name}), StatusStateInformation);
}

QString MyDocument::stringWithFormat(const QString &format, const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return {};
    // A route made from an unnamed workout carries its identifier as its name, which tells the
    // user nothing: it reads as unnamed.
    const QString name = route->hasName() && !route->name().isEmpty() && route->name() != route->identifier()
                             ? route->name()
                             : HVStringLocalizer::localize(QStringLiteral("noName"), this);
    // The route of a recorded workout tells the workout's figures, as its diary entry does: the
    // distance the device stated and the time of its laps, not the length through its positions
    // and the time from its first to its last point, pauses between laps included.
    const auto &workout = route->workout();
    // The workout's figures are used only if it points back to this very route and states a
    // distance; otherwise the route's own figures are used. The format receives name, distance
    // text and minutes, so 5400 seconds become 90.0.
    if (workout && workout->route() == route && workout->distance() > 0)
        return MRStringWithFormat(format, {name, LocalizedDistanceFormatter::stringForDouble(workout->distance()),
                                           workout->duration() / 60.0});
    return MRStringWithFormat(format,
                              {name, LocalizedDistanceFormatter::stringForDouble(route->distance()), route->duration() / 60.0});
}

QString MyDocument::stringWithFormat(const QString &format, const std::shared_ptr<ASActivity> &activity)
{
    if (!activity)
        return {};
    const QString title = activity->title();
    const QString name = title.isEmpty() ? HVStringLocalizer::localize(QStringLiteral("noName"), this) : title;
    const QVariant duration = activity->duration();
    // The duration is a variant in seconds: 2700 becomes 45.0 minutes, and an invalid one becomes
    // 0.0.
    return MRStringWithFormat(format, {name, LocalizedDistanceFormatter::sharedStringForObjectValue(activity->distance()),
                                       duration.isValid() ? duration.toDouble() / 60.0 : 0.0});
}

// ---- The route being laid out ----

void MyDocument::controllerDidChangeInteractiveLookupRoute(QObject *sender)
{
    Q_UNUSED(sender)
    const auto layout = _ibMapView ? _ibMapView->layoutElementController() : nullptr;
    // Without a layout controller there is no route to describe, so the line is cleared and no
    // change is counted.
    if (!layout) {
        setStatusText(QString(), StatusStateNone);
        return;
    }
    updateChangeCount(ChangeDone);
    showStatusMessageForRoute(layout->layoutRoute());
}

// For edits of the route: counts a change in the document and then writes the text.
// showLayoutStatusForRoute() writes the text alone.
void MyDocument::showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route)
{
    updateChangeCount(ChangeDone);
    showLayoutStatusForRoute(route);
}

void MyDocument::updateStatusTextForUnits()
{
    // Only an information text is rebuilt; a held warning, a next step or a completion message
    // stays as it is.
    if (_warningHeld || _lastStatusState != StatusStateInformation)
        return;
    if (isInInteractiveLookupRouteMode()) {
        // Only the text: nothing in the document changed.
        const auto layout = _ibMapView ? _ibMapView->layoutElementController() : nullptr;
        if (layout)
            showLayoutStatusForRoute(layout->layoutRoute());
        return;
    }
    updateStatusText();
}

void MyDocument::showLayoutStatusForRoute(const std::shared_ptr<MRRoute> &route)
{
    qsizetype count = route ? route->sections().size() : 0;
    double distance = route ? route->distance() : 0.0;
    const auto layout = _ibMapView ? _ibMapView->layoutElementController() : nullptr;
    const auto layoutSection = layout ? layout->layoutSection() : nullptr;
    // The section still being drawn is not yet part of the route, so it is added here: 3 sections
    // of 4000 metres in total plus 500 metres being drawn show as 4 sections and 4500 metres.
    if (layoutSection && layoutSection->segmentCount() > 0) {
        ++count;
        distance += layoutSection->distance();
    }
    if (count > 0) {
        setStatusText(MRStringWithFormat(statusText(QStringLiteral("layoutRouteChangedStatus")),
                                         {localizedDistanceForFloat(distance), qlonglong(count)}),
                      StatusStateInformation);
        return;
    }
    // Nothing is laid out yet. A layout section without segments asks for the first stretch; no
    // layout section at all asks for the start way point.
    setStatusText(statusText(layoutSection ? QStringLiteral("layoutRouteChangedStart")
                                           : QStringLiteral("layoutRouteSelectStartWayPoint")),
                  StatusStateNextStep);
}

// Shown as a caution but not held: after the priority interval any other text may replace it,
// without waiting for a key or a click.
void MyDocument::layoutRouteCannotAddWayPoint(QObject *sender)
{
    Q_UNUSED(sender)
    setStatusText(statusText(QStringLiteral("layoutRouteCannotExtendRoute")), StatusStateCaution);
}

// ---- The map view's messages ----

void MyDocument::showWarningStatusMessage(const QString &key)
{
    // An earlier hold has to end first: while it lasts, setStatusText() refuses any state below
    // caution, including the clearing in the next branch.
    releaseWarningHold();
    if (key.isNull()) {
        setStatusText(QString(), StatusStateNone);
    } else {
        setStatusText(statusText(key), StatusStateCaution);
        _warningHeld = true;
        // Requires a document owned by a shared pointer. The weak copy keeps the application-wide
        // watcher from prolonging the document's life.
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        _warningHoldWatcher = new WarningHoldWatcher([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->endWarningHold();
        });
    }
    // Remembered so that removeWarningStatusMessage() can tell whether its message is still the
    // latest.
    _lastStatusMessageKey = key;
}

// Lifts the hold but leaves the warning's text in the line until another text arrives. With the
// time reset, that text does not have to wait for the priority interval.
void MyDocument::endWarningHold()
{
    if (!_warningHeld)
        return;
    // The user has answered the warning: what the answer brings shows at once.
    _warningHeld = false;
    _lastStatusEvent = 0;
}

// Ends the hold from the program's side and disposes of the watcher too. After a key or click only
// endWarningHold() is called, as the watcher then deletes itself.
void MyDocument::releaseWarningHold()
{
    endWarningHold();
    if (_warningHoldWatcher)
        _warningHoldWatcher->deleteLater();
    _warningHoldWatcher = nullptr;
}

// Assistance messages are not held, but they share the stored key with warnings and can be removed
// in the same way.
void MyDocument::showAssistanceStatusMessage(const QString &key)
{
    if (key.isNull())
        setStatusText(QString(), StatusStateNone);
    else
        setStatusText(statusText(key), StatusStateNextStep);
    _lastStatusMessageKey = key;
}

void MyDocument::removeWarningStatusMessage(const QString &key)
{
    // A late removal must not wipe a newer message: after warning A and then hint B, removing A
    // does nothing. On a match the selection's text comes back.
    if (key == _lastStatusMessageKey) {
        releaseWarningHold();
        updateStatusText();
    }
}

// ---- The progress sheet ----

void MyDocument::showProgressIndication(bool show, const QString &statusKey)
{
    if (show) {
        // The sheet is made on first use and kept for later ones.
        if (!_progressIndicatorWindow)
            _progressIndicatorWindow = makeProgressSheet();
        platform::ProgressSheet *sheet = _progressIndicatorWindow;
        sheet->setIndeterminate(true);
        sheet->startAnimation();
        // Without a key the sheet keeps the text it already has.
        if (!statusKey.isNull())
            sheet->setStatusText(statusText(statusKey));
        sheet->beginSheetForWindow(sheetWindow());
        return;
    }
    // Hiding without a sheet ends nothing, but the completion text below is still shown.
    if (platform::ProgressSheet *sheet = _progressIndicatorWindow) {
        sheet->endSheet(1);
        sheet->stopAnimation();
    }
    if (!statusKey.isNull())
        setStatusText(statusText(statusKey), StatusStateCompleted);
}

// Null until a sheet has been made.
platform::ProgressSheet *MyDocument::progressIndicatorWindow() const
{
    return _progressIndicatorWindow;
}

// ---- Text helpers ----

QString MyDocument::localizedDistanceForFloat(double metres)
{
    // Created at the first request and reused by later calls.
    if (!_localizedDistanceFormatter)
        _localizedDistanceFormatter = LocalizedDistanceFormatter::localizedDistanceFormatter();
    return _localizedDistanceFormatter->stringFromFloat(metres);
}

QString MyDocument::localizedHeightForFloat(double metres)
{
    if (!_localizedLengthFormatter)
        _localizedLengthFormatter = LocalizedLengthFormatter::localizedLengthFormatter();
    return _localizedLengthFormatter->stringFromFloat(metres);
}

// The direction itself is the key into the status texts; an unknown one gives an empty text.
QString MyDocument::longStringForDirection(const QString &key) const
{
    return statusText(key);
}

QString MyDocument::defaultStringForName(const QString &name)
{
    if (name.isEmpty())
        return HVStringLocalizer::localize(QStringLiteral("noName"), this);
    return name;
}

// Builds one travel instruction from up to three pieces; a null check point gives a null string.
QString MyDocument::longStringForCheckPointDescription(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint)
        return {};
    const QString name = defaultStringForName(checkPoint->name());
    const QString time = DurationFormatter::stringForSeconds(checkPoint->time());
    const auto &following = checkPoint->followingSection();
    // No following section means that the route ends here, so there is no turn to announce.
    if (!following)
        return MRStringWithFormat(QStringLiteral("At waypoint %@ (%@) you have finised the route."), {name, time});
    // This piece and the next end in a space, because the last line joins them without separators.
    const QString turn = MRStringWithFormat(QStringLiteral("At waypoint %@ (%@), turn %@ "),
                                            {name, time, longStringForDirection(checkPoint->directionSign())});
    const QString into = following->comment().isEmpty()
                             ? QString()
                             : MRStringWithFormat(QStringLiteral("into track %@ "), {following->comment()});
    // The first distance is the length of the next section, the second the total at its end: a
    // check point at 3000 metres followed by 1200 metres gives 1200 and 4200.
    const QString follow =
        MRStringWithFormat(QStringLiteral("and follow the track for about %@ (%@)."),
                           {localizedDistanceForFloat(following->distance()),
                            localizedDistanceForFloat(checkPoint->distance() + following->distance())});
    return MRStringWithFormat(QStringLiteral("%@%@%@"), {turn, into, follow});
}
