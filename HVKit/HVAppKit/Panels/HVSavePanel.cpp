/*
 * Runs a file dialog for saving and keeps the extension of the proposed name in step with the
 * chosen file type. A showing builds a fresh QFileDialog from the stored settings, so setters
 * called afterwards do not reach the dialog that is already open. The name is put in first, then
 * the type list, whose set-up reads that name and gives it the first type's extension. The answer
 * comes later from the event loop through the dialog's finished signal. The dialog is held weakly,
 * because the window it is parented to may delete it.
 */
#include "HVSavePanel.h"

#include "HVDebug.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

namespace HVSavePanelDetail {

// The name field of the panel's own widgets.
QLineEdit *nameField(const QFileDialog *panel)
{
    // Qt's own dialog gives its name field this object name. A native dialog has no such child, so
    // showFromWindow must keep native dialogs off for the name to be readable.
    return panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
}

QString deletingPathExtension(const QString &name)
{
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // "a.tar.gz" becomes "a.tar". For ".profile" the dot is at 0 and the missing slash gives -1,
    // so 0 > 0 fails and the name stays whole; "dir/.x" is kept the same way, with 4 > 4.
    return dot > slash + 1 ? name.left(dot) : name;
}

} // namespace HVSavePanelDetail

HVSavePanel *HVSavePanel::savePanel(QObject *parent)
{
    return new HVSavePanel(parent);
}

HVSavePanel::HVSavePanel(QObject *parent)
    : QObject(parent)
{
}

HVSavePanel::~HVSavePanel()
{
    // The pointer is already null when the parent window has deleted the panel, so it is not
    // deleted twice.
    if (_savePanel)
        delete _savePanel.data();
}

void HVSavePanel::showFromWindow(QWidget *window, CompletionHandler completionHandler)
{
    // A panel replaced before it was answered is cut off first: neither its completion handler nor
    // the finalize block runs for it. Deletion is deferred because this call may come from inside
    // one of the former panel's own signals.
    if (_savePanel) {
        QFileDialog *former = _savePanel;
        QObject::disconnect(former, nullptr, this, nullptr);
        former->hide();
        former->deleteLater();
    }
    auto *panel = new QFileDialog(window ? window->window() : nullptr);
    panel->setObjectName(QStringLiteral("savePanel"));
    // The panel's own widgets: the type list and the name field are ours to drive.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    _savePanel = panel;

    panel->setOption(QFileDialog::ReadOnly, !_canCreateDirectories);
    if (!_prompt.isEmpty())
        panel->setLabelText(QFileDialog::Accept, _prompt);
    // Without the type list there is one filter for all types together: "png" and "jpg" give
    // "*.png *.jpg", and a name typed without an extension gets "png".
    if (!_allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString &type : std::as_const(_allowedFileTypes))
            patterns.append(QStringLiteral("*.") + type);
        panel->setNameFilter(patterns.join(QLatin1Char(' ')));
        panel->setDefaultSuffix(_allowedFileTypes.constFirst());
    }
    // This must precede the type list, which takes the stem of the name from the field.
    if (!_nameFieldStringValue.isEmpty())
        setNameFieldText(_nameFieldStringValue);
    if (_usesAllowedFileTypesAccessoryView)
        createAllowedFileTypesAccessoryView();

    QObject::connect(panel, &QDialog::finished, this,
                     [this, panel, handler = std::move(completionHandler)](int result) {
                         // An answer counts only for the panel of the last showing.
                         if (panel != _savePanel)
                             return;
                         // Cancelling skips the handler, while the finalize block below runs after
                         // either answer.
                         if (result == QDialog::Accepted && handler)
                             handler(URL().toLocalFile());
                         if (_finalizeBlock)
                             _finalizeBlock();
                     });
    if (window)
        panel->setWindowModality(Qt::WindowModal);
    // Returns at once; the lambda above delivers the answer.
    panel->open();
}

QUrl HVSavePanel::URL() const
{
    const QFileDialog *_savePanel = this->_savePanel.data();
    if (!HVEnsureNotNil(_savePanel))
        return QUrl();
    const QStringList files = _savePanel->selectedFiles();
    return files.isEmpty() ? QUrl() : QUrl::fromLocalFile(files.constFirst());
}

QString HVSavePanel::nameFilterForType(int index) const
{
    const QString &type = _allowedFileTypes.at(index);
    // With fewer descriptions than types, the type stands in for its own description: "PNG image
    // (*.png)" with one, "png (*.png)" without.
    const QString description = _allowedFileTypeDescriptions.value(index, type);
    return QStringLiteral("%1 (*.%2)").arg(description, type);
}

QWidget *HVSavePanel::createAllowedFileTypesAccessoryView()
{
    // The list is meant for two types or more. The result of the check is not used, so the steps
    // below also run for fewer.
    hvdebug::compareIntegers(_allowedFileTypes.size(), 1, std::greater<long long>(), "self.allowedFileTypes.count", ">",
                             "1", HV_CHECK_SITE(false));
    if (!_savePanel)
        return nullptr;
    QStringList filters;
    for (int index = 0; index < _allowedFileTypes.size(); ++index)
        filters.append(nameFilterForType(index));
    if (!filters.isEmpty()) {
        // The panel renames on its own when its filters change; the name is ours to switch.
        const QString name = nameFieldText();
        _savePanel->setNameFilters(filters);
        setNameFieldText(name);
    }
    _savePanel->setLabelText(QFileDialog::FileType, localizedStringForKey(QStringLiteral("format:")));
    // The filters are in the order of the allowed types, so the position of the chosen filter is
    // the position of its type. The range is tested because the types may have been set anew since
    // the filters were captured.
    QObject::connect(_savePanel, &QFileDialog::filterSelected, this, [this, filters](const QString &filter) {
        const qsizetype index = filters.indexOf(filter);
        if (index >= 0 && index < _allowedFileTypes.size())
            changeFileExtensionTo(_allowedFileTypes.at(index));
    });
    if (!_allowedFileTypes.isEmpty())
        changeFileExtensionTo(_allowedFileTypes.constFirst());
    return _savePanel->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

void HVSavePanel::changeFileExtensionTo(const QString &fileExtension)
{
    if (!_savePanel || fileExtension.isEmpty())
        return;
    const QString stem = HVSavePanelDetail::deletingPathExtension(nameFieldText());
    const qsizetype index = _allowedFileTypes.indexOf(fileExtension);
    // Equal counts suggest that the panel has one filter per type. With "png" and "jpg" but no
    // type list, the panel holds one joined filter against two types, so the single pattern is set
    // instead.
    const QString filter = index >= 0 && _savePanel->nameFilters().size() == _allowedFileTypes.size()
                               ? nameFilterForType(int(index))
                               : QString();
    // Selecting keeps the other types on offer; the other branch replaces the whole filter list.
    if (!filter.isEmpty() && _savePanel->nameFilters().contains(filter))
        _savePanel->selectNameFilter(filter);
    else
        _savePanel->setNameFilter(QStringLiteral("*.") + fileExtension);
    _savePanel->setDefaultSuffix(fileExtension);
    // After the filter: the panel renames on its own, by its own idea of an extension.
    if (!stem.isEmpty())
        setNameFieldText(stem + QLatin1Char('.') + fileExtension);
}

QString HVSavePanel::nameFieldText() const
{
    if (const QLineEdit *field = HVSavePanelDetail::nameField(_savePanel))
        return field->text();
    return _nameFieldStringValue;
}

void HVSavePanel::setNameFieldText(const QString &name)
{
    // Without the field the name goes through the dialog's own selection; without a panel nothing
    // happens, and the stored name is left as it is.
    if (QLineEdit *field = HVSavePanelDetail::nameField(_savePanel))
        field->setText(name);
    else if (_savePanel)
        _savePanel->selectFile(name);
}

QString HVSavePanel::localizedStringForKey(const QString &key) const
{
    return _localizationBlock ? _localizationBlock(key) : key;
}
