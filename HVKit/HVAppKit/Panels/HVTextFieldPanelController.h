#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <limits>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Asks for one line of text in a sheet on a window, with a configurable title, label,
// placeholder and optional help button, and hands back the code of the button that closed the
// sheet together with the text. The sheet ("HVTextFieldPanel") is built on the first
// presentation and reused afterwards.
//
// The sheet is window-modal and answers from the event loop: presenting returns at once. Main
// thread only.
class HVTextFieldPanelController : public QObject
{
public:
    // The code handed back when the sheet ended other than through one of its buttons.
    static constexpr quint64 NoReturnCode = quint64(std::numeric_limits<qint64>::max());
    // The tags of the sheet's buttons, which become the return code.
    static constexpr int OKButtonTag = 1;
    static constexpr int CancelButtonTag = 0;

    using CompletionHandler = std::function<void(quint64 returnCode, const QString &text)>;
    using Block = std::function<void()>;

    explicit HVTextFieldPanelController(QObject *parent = nullptr);
    ~HVTextFieldPanelController() override;

    void presentAsSheetInWindow(QWidget *window, CompletionHandler completionHandler);
    // The target of the sheet's buttons: the button's tag becomes the return code.
    void closeSheet(QPushButton *sender);
    void didEndSheet(QDialog *sheet, int returnCode);
    void displayHelp(QObject *sender);

    // The sheet, built on first need.
    QDialog *window();
    bool isLoaded() const { return _loaded; }
    quint64 returnCode() const { return _returnCode; }

    QString windowTitle() const { return _windowTitle; }
    void setWindowTitle(const QString &title) { _windowTitle = title; }
    QString labelString() const { return _labelString; }
    void setLabelString(const QString &label) { _labelString = label; }
    QString placeholderString() const { return _placeholderString; }
    void setPlaceholderString(const QString &placeholder) { _placeholderString = placeholder; }
    const Block &helpButtonHandler() const { return _helpButtonHandler; }
    void setHelpButtonHandler(Block handler) { _helpButtonHandler = std::move(handler); }

    QLabel *ibLabel() const { return _ibLabel.data(); }
    void setIbLabel(QLabel *label) { _ibLabel = label; }
    QLineEdit *ibTextField() const { return _ibTextField.data(); }
    void setIbTextField(QLineEdit *field) { _ibTextField = field; }
    QPushButton *ibHelpButton() const { return _ibHelpButton.data(); }
    void setIbHelpButton(QPushButton *button) { _ibHelpButton = button; }

private:
    void loadWindow();

    QPointer<QDialog> _window;
    bool _loaded = false;
    quint64 _returnCode = NoReturnCode;
    CompletionHandler _completionHandler;
    QString _windowTitle;
    QString _labelString;
    QString _placeholderString;
    Block _helpButtonHandler;
    QPointer<QLabel> _ibLabel;
    QPointer<QLineEdit> _ibTextField;
    QPointer<QPushButton> _ibHelpButton;
};
