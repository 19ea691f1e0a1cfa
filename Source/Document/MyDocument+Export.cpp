/*
 * Bytes already in memory are written to a file the user picks in a save dialog. The call returns
 * once the dialog is open; writing, error reports and the completion follow in the handler of its
 * finished signal, which holds its own copies of the data and the completion.
 */
#include "MyDocument.h"

#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "MRStringWithFormat.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Error.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

// Files the side panels hand to the user through a save sheet.

namespace MyDocumentExportFile {

// Marks failed writes. The code is 1 throughout; the reason is in the description taken from the
// file.
const QString ExportErrorDomain = QStringLiteral("MyDocumentExport");

} // namespace MyDocumentExportFile

void MyDocument::exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                        const std::function<void()> &completion)
{
    // Null is refused, empty is not: an empty, non-null byte array exports an empty file. The
    // completion is not called on this path.
    if (name.isNull() || data.isNull() || type.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for name && data && type");
        return;
    }
    QString proposed = name;
    // With type gpx, "Run 5.3/a" becomes "Run 5_3_a.gpx".
    proposed.replace(QLatin1Char('.'), QLatin1Char('_'));
    // A name is a file name, never a path into another folder.
    proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
    proposed += QLatin1Char('.') + type;

    auto *panel = new QFileDialog(sheetWindow());
    panel->setObjectName(QStringLiteral("exportSavePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and reachable by tests off screen.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // With a parent only its window is blocked, without one the whole application.
    panel->setWindowModality(panel->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(type.toUpper(), type));
    panel->setDefaultSuffix(type);
    panel->setDirectory(QDir::homePath());
    panel->selectFile(proposed);
    _exportSavePanel = panel;

    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // The completion runs after cancelling, a failed write and the document's end too.
    QObject::connect(panel, &QDialog::finished, panel, [panel, weakSelf, data, completion](int result) {
        const auto self = weakSelf.lock();
        const QStringList chosen = panel->selectedFiles();
        if (self && result == QDialog::Accepted && !chosen.isEmpty()) {
            const QString path = chosen.first();
            HVTrace(QStringLiteral("export to %1").arg(path));
            // QSaveFile replaces the target only on commit, so a failed write leaves an existing
            // file as it was.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
                self->presentError(platform::Error(
                    MyDocumentExportFile::ExportErrorDomain, 1,
                    {{platform::Error::LocalizedDescriptionKey, file.errorString()}, {platform::Error::FilePathKey, path}}));
            }
        }
        if (completion)
            completion();
    });
    panel->open();
}
