#pragma once

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class MRWorkout;
class QWidget;
class WorkoutImporterDelegate;

// The base of the importers that the service import window drives step by step (the online
// workout service and the iPod). It answers neutral values; subclasses replace what they offer.
// The window is its delegate, held weakly: the window owns the importer.
class AbstractWorkoutImporter
{
public:
    // Code of every error the importers make.
    static constexpr int ErrorCode = 1001;

    AbstractWorkoutImporter();
    virtual ~AbstractWorkoutImporter();

    // Whether the user asked to read only what is already on this computer: the Option key held
    // (Control and Command up) when first asked; once yes, it stays yes.
    virtual bool inLocalMode();
    virtual bool isDeviceAvailable() { return false; }
    virtual QString localWorkoutsPath() { return {}; }
    virtual std::optional<QList<std::shared_ptr<MRWorkout>>> workouts() { return std::nullopt; }
    virtual void advance() {}
    virtual void close() {}

    // Domain: the importer's class name, code 1001; the delegate's text of the key as the
    // description, and of "<key>Detail" as the recovery suggestion, with the detail put into it
    // when there is one.
    platform::Error errorForKey(const QString &key, const QString &detail = QString()) const;
    // The window of the delegate's content view; nullptr without a delegate.
    QWidget *window() const;
    QString windowNibName() const;

    std::shared_ptr<WorkoutImporterDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<WorkoutImporterDelegate> &delegate) { _delegate = delegate; }

protected:
    // The class name that names the error domain; subclasses answer their own.
    virtual QString className() const { return QStringLiteral("AbstractWorkoutImporter"); }

private:
    bool _inLocalMode = false;
    std::weak_ptr<WorkoutImporterDelegate> _delegate;
};
