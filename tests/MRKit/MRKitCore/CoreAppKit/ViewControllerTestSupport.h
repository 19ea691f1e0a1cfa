/*
 * Provides a view controller and a navigation delegate that write their calls into one string list
 * supplied by the test, so the order of events across several objects can be compared as plain
 * lines. Controllers the delegate makes on request get the same list and join the same sequence.
 * The list is borrowed, so it must outlive the objects that write to it.
 */
#pragma once

#include "OutputCapture.h"
#include "HVNavigationController.h"
#include "HVNavigationControllerDelegate.h"
#include "HVViewController.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace viewcontrollertest {

using outputcapture::capturedReports;

// A view controller that writes what it is told into a shared log, as "name event" lines.
class RecordingController : public HVViewController
{
public:
    // The name only labels this controller's lines. Other objects refer to it by identifier(),
    // which has to be set separately. A null log switches recording off.
    RecordingController(QString name, QStringList *log, QWidget *parent = nullptr)
        : HVViewController(parent)
        , _name(std::move(name))
        , _log(log)
    {
    }

    // Read at each query, so a test can change it after construction.
    bool usesContext = false;
    bool usesControllerContext() const override { return usesContext; }

    // The line is written before the base class runs, so events triggered by the base follow it in
    // the log. A controller "a" shown with animation gives "a willAppear 1".
    void viewWillAppear(bool animated) override
    {
        record(QStringLiteral("willAppear %1").arg(int(animated)));
        HVViewController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        record(QStringLiteral("didAppear %1").arg(int(animated)));
        HVViewController::viewDidAppear(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        record(QStringLiteral("willDisappear %1").arg(int(animated)));
        HVViewController::viewWillDisappear(animated);
    }
    void viewDidDisappear(bool animated) override
    {
        record(QStringLiteral("didDisappear %1").arg(int(animated)));
        HVViewController::viewDidDisappear(animated);
    }
    // The line starts with the controller being told and ends with the one closing: "a willClose
    // b". The argument is dereferenced and must not be null.
    void willCloseViewController(HVViewController *viewController) override
    {
        record(QStringLiteral("willClose %1").arg(viewController->identifier()));
    }
    void didCloseViewController(HVViewController *viewController) override
    {
        record(QStringLiteral("didClose %1").arg(viewController->identifier()));
    }
    void setupBindings() override { record(QStringLiteral("setupBindings")); }
    void teardownBindings() override
    {
        // Teardown runs again from dispose, once the controller is closed: only the close's counts.
        if (!isClosed())
            record(QStringLiteral("teardownBindings"));
    }

    // Public, so a test can put its own marks between the recorded events.
    void record(const QString &event)
    {
        if (_log)
            _log->append(_name + QLatin1Char(' ') + event);
    }

private:
    QString _name;
    QStringList *_log;
};

// A navigation delegate that logs its calls and makes controllers by name.
class RecordingDelegate : public HVNavigationControllerDelegate
{
public:
    // Unlike the controller, the delegate writes without a null check, so it needs a real list.
    explicit RecordingDelegate(QStringList *log)
        : _log(log)
    {
    }

    void navigationControllerWillShowViewController(HVNavigationController *, HVViewController *viewController,
                                                    bool animated) override
    {
        _log->append(QStringLiteral("delegate willShow %1 %2").arg(viewController->identifier()).arg(int(animated)));
    }
    void navigationControllerDidShowViewController(HVNavigationController *, HVViewController *viewController,
                                                   bool animated) override
    {
        _log->append(QStringLiteral("delegate didShow %1 %2").arg(viewController->identifier()).arg(int(animated)));
    }
    // The name "unknown" plays a delegate that cannot help: it gives null and leaves no line. For
    // other names the same text serves as label and identifier, so "delegate didShow x" and "x
    // didAppear" speak of the same controller, whose parent is the navigation controller.
    HVViewController *navigationControllerViewControllerForName(HVNavigationController *navigationController,
                                                                const QString &name) override
    {
        if (name == QLatin1String("unknown"))
            return nullptr;
        _log->append(QStringLiteral("delegate make %1").arg(name));
        auto *controller = new RecordingController(name, _log, navigationController);
        controller->setIdentifier(name);
        return controller;
    }

private:
    QStringList *_log;
};

} // namespace viewcontrollertest
