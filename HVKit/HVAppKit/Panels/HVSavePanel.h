#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

// Runs the save panel as a sheet on a window and answers the chosen path through a block. With
// the type choice, the panel lists the descriptions of the allowed file types under the label
// "format:"; choosing one switches the proposed name's extension to that type and restricts the
// panel to it. The first allowed type is chosen when the panel opens.
//
// Main thread only.
class HVSavePanel : public QObject
{
public:
    using CompletionHandler = std::function<void(const QString &path)>;
    using LocalizationBlock = std::function<QString(const QString &key)>;
    using Block = std::function<void()>;

    static HVSavePanel *savePanel(QObject *parent = nullptr);
    explicit HVSavePanel(QObject *parent = nullptr);
    ~HVSavePanel() override;

    // Makes a new panel, replacing the former one, and opens it on the window; the block gets
    // the chosen path after OK, finalizeBlock runs after any answer.
    void showFromWindow(QWidget *window, CompletionHandler completionHandler);
    // The chosen file of the last panel; null (reported) before the first showing.
    QUrl URL() const;
    // Sets up the panel's type list (the label and the descriptions) and chooses the first
    // type; answers the list's widget.
    QWidget *createAllowedFileTypesAccessoryView();
    // The proposed name takes the extension, and the panel allows that type only.
    void changeFileExtensionTo(const QString &fileExtension);
    QString localizedStringForKey(const QString &key) const;

    // The panel of the last showing.
    QFileDialog *panel() const { return _savePanel.data(); }
    // The name in the panel's name field.
    QString nameFieldText() const;

    bool canCreateDirectories() const { return _canCreateDirectories; }
    void setCanCreateDirectories(bool can) { _canCreateDirectories = can; }
    bool usesAllowedFileTypesAccessoryView() const { return _usesAllowedFileTypesAccessoryView; }
    void setUsesAllowedFileTypesAccessoryView(bool uses) { _usesAllowedFileTypesAccessoryView = uses; }
    QString prompt() const { return _prompt; }
    void setPrompt(const QString &prompt) { _prompt = prompt; }
    QString nameFieldStringValue() const { return _nameFieldStringValue; }
    void setNameFieldStringValue(const QString &name) { _nameFieldStringValue = name; }
    QStringList allowedFileTypes() const { return _allowedFileTypes; }
    void setAllowedFileTypes(const QStringList &types) { _allowedFileTypes = types; }
    QStringList allowedFileTypeDescriptions() const { return _allowedFileTypeDescriptions; }
    void setAllowedFileTypeDescriptions(const QStringList &descriptions) { _allowedFileTypeDescriptions = descriptions; }
    const LocalizationBlock &localizationBlock() const { return _localizationBlock; }
    void setLocalizationBlock(LocalizationBlock block) { _localizationBlock = std::move(block); }
    const Block &finalizeBlock() const { return _finalizeBlock; }
    void setFinalizeBlock(Block block) { _finalizeBlock = std::move(block); }

private:
    void setNameFieldText(const QString &name);
    // The panel's name filter for a type.
    QString nameFilterForType(int index) const;

    QPointer<QFileDialog> _savePanel;
    bool _canCreateDirectories = false;
    bool _usesAllowedFileTypesAccessoryView = false;
    QString _prompt;
    QString _nameFieldStringValue;
    QStringList _allowedFileTypes;
    QStringList _allowedFileTypeDescriptions;
    LocalizationBlock _localizationBlock;
    Block _finalizeBlock;
};
