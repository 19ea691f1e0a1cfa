#pragma once

#include "Document/MRDocumentMessages.h"

#include <QString>

#include <exception>
#include <functional>

// The document's messages with what would reach the user taken by a test: each hook that is set
// receives the call in place of the alert; without it the message shows as the document's own
// would. A test's document answers one from makeMessages, so that every caller, through the
// document or through its interfaces, reaches the hooks.
class DocumentMessagesDouble : public MRDocumentMessages
{
public:
    using MRDocumentMessages::MRDocumentMessages;

    // The one-argument form only: the other calls it when it shows, as the document's own does.
    std::function<void(const QString &key)> onAssistanceMessage;
    std::function<void(const QString &key, bool alwaysShow)> onAssistanceMessageWithOption;
    std::function<void(std::exception_ptr exception)> onAlertWithException;
    std::function<void(const QString &message)> onAlertWithErrorMessage;
    std::function<void(const QString &title, const QString &message, const QString &button)> onModalAlert;

    void showAssistanceMessage(const QString &key) override
    {
        if (onAssistanceMessage)
            onAssistanceMessage(key);
        else
            MRDocumentMessages::showAssistanceMessage(key);
    }
    void showAssistanceMessage(const QString &key, bool alwaysShow) override
    {
        if (onAssistanceMessageWithOption)
            onAssistanceMessageWithOption(key, alwaysShow);
        else
            MRDocumentMessages::showAssistanceMessage(key, alwaysShow);
    }
    void showAlertWithException(std::exception_ptr exception) override
    {
        if (onAlertWithException)
            onAlertWithException(exception);
        else
            MRDocumentMessages::showAlertWithException(exception);
    }
    void showAlertWithErrorMessage(const QString &message) override
    {
        if (onAlertWithErrorMessage)
            onAlertWithErrorMessage(message);
        else
            MRDocumentMessages::showAlertWithErrorMessage(message);
    }
    void runModalAlert(const QString &title, const QString &message, const QString &button) override
    {
        if (onModalAlert)
            onModalAlert(title, message, button);
        else
            MRDocumentMessages::runModalAlert(title, message, button);
    }
};
