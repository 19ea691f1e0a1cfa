/*
 * Asks for a line of text in a dialog that is built once and reused for later presentations.
 * Presenting fills in the configured texts, clears the return code, stores the handler and opens
 * the dialog without waiting. A button click records the button's tag as the return code and ends
 * the dialog; Escape ends it with the code untouched. Both ways lead through the dialog's finished
 * signal to didEndSheet, which hands the code and the text to the handler.
 */
#include "HVTextFieldPanelController.h"

#include "HVDebug.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

HVTextFieldPanelController::HVTextFieldPanelController(QObject *parent)
    : QObject(parent)
{
}

HVTextFieldPanelController::~HVTextFieldPanelController()
{
    // Null when the window that the sheet was last parented to has already deleted it.
    if (_window)
        delete _window.data();
}

QDialog *HVTextFieldPanelController::window()
{
    // A sheet deleted with its parent window is built again.
    if (!_loaded || !_window)
        loadWindow();
    return _window.data();
}

// Builds the sheet without a parent; presentAsSheetInWindow gives it one. The widgets are kept in
// weak pointers, since they go away with the sheet.
void HVTextFieldPanelController::loadWindow()
{
    // The layout "HVTextFieldPanel": a label above the field, help on the left, Cancel and OK on
    // the right (OK answers Return).
    auto *sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("HVTextFieldPanel"));
    sheet->setWindowTitle(tr("Text"));
    auto *layout = new QVBoxLayout(sheet);
    auto *label = new QLabel(tr("Name:"), sheet);
    label->setObjectName(QStringLiteral("ibLabel"));
    auto *field = new QLineEdit(sheet);
    field->setObjectName(QStringLiteral("ibTextField"));
    field->setMinimumWidth(260);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    auto *help = new QPushButton(QStringLiteral("?"), sheet);
    help->setObjectName(QStringLiteral("ibHelpButton"));
    // Push buttons in a dialog are auto-default, and one with the focus would take Return away
    // from OK.
    help->setAutoDefault(false);
    auto *cancel = new QPushButton(tr("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // closeSheet reads this property back as the return code.
    cancel->setProperty("tag", CancelButtonTag);
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(tr("OK"), sheet);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setProperty("tag", OKButtonTag);
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    for (QPushButton *button : {cancel, ok})
        connect(button, &QPushButton::clicked, this, [this, button] { closeSheet(button); });
    connect(help, &QPushButton::clicked, this, [this, help] { displayHelp(help); });
    // However the sheet ended: a button, Escape, its window going away.
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) { didEndSheet(sheet, result); });

    _window = sheet;
    _ibLabel = label;
    _ibTextField = field;
    _ibHelpButton = help;
    _loaded = true;
}

void HVTextFieldPanelController::presentAsSheetInWindow(QWidget *window, CompletionHandler completionHandler)
{
    HVEnsureNotNil(window);
    CompletionHandler &block = completionHandler;
    HVEnsureNotNil(block);
    QDialog *sheet = this->window();
    // An empty string leaves the text the sheet already has, be it the built-in one or that of an
    // earlier presentation. The same goes for the placeholder and the title. The text in the field
    // is not reset either.
    if (!_labelString.isEmpty() && _ibLabel)
        _ibLabel->setText(_labelString);
    if (!_placeholderString.isEmpty() && _ibTextField)
        _ibTextField->setPlaceholderText(_placeholderString);
    if (_ibHelpButton)
        _ibHelpButton->setVisible(bool(_helpButtonHandler));
    if (!_windowTitle.isEmpty())
        sheet->setWindowTitle(_windowTitle);
    // The sheet is reused, so the code of the last button must go; otherwise Escape would report
    // it again.
    _returnCode = NoReturnCode;
    _completionHandler = std::move(completionHandler);
    // An edit in progress in the window ends before the sheet takes the keyboard.
    if (window)
        if (QWidget *focus = window->window()->focusWidget())
            focus->clearFocus();
    if (window) {
        // Hangs the sheet on the top-level window, which from then on owns it. Setting a parent
        // hides a widget, so this comes before open().
        sheet->setParent(window->window(), Qt::Dialog | Qt::Sheet);
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setParent(nullptr, Qt::Dialog);
        sheet->setWindowModality(Qt::ApplicationModal);
    }
    if (_ibTextField)
        _ibTextField->setFocus(Qt::OtherFocusReason);
    sheet->open();
}

void HVTextFieldPanelController::closeSheet(QPushButton *sender)
{
    // Cancel gives 0 and OK gives 1. Without a sender the code stays what it was.
    if (sender)
        _returnCode = quint64(sender->property("tag").toLongLong());
    // Cancel also ends as Accepted, since its tag 0 differs from NoReturnCode; callers tell the
    // buttons apart by the return code. done() emits finished, which runs didEndSheet.
    if (_window)
        _window->done(int(_returnCode == NoReturnCode ? QDialog::Rejected : QDialog::Accepted));
}

void HVTextFieldPanelController::didEndSheet(QDialog *sheet, int returnCode)
{
    Q_UNUSED(returnCode); // the button's tag is the answer
    if (sheet)
        sheet->hide();
    // The text is read for whatever ending, so the handler gets it after Cancel too and must look
    // at the code first.
    const QString text = _ibTextField ? _ibTextField->text() : QString();
    // The handler is kept: it may present the sheet again from inside.
    const CompletionHandler handler = _completionHandler;
    // A nested presentation assigns _completionHandler; the local copy keeps the function that is
    // running alive.
    if (handler)
        handler(_returnCode, text);
}

void HVTextFieldPanelController::displayHelp(QObject *sender)
{
    Q_UNUSED(sender);
    if (_helpButtonHandler)
        _helpButtonHandler();
}
