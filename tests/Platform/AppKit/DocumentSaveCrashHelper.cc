// Saves a large document over the file named by its argument and kills itself while the bytes
// go out: a watcher thread waits until the save's temporary file holds a megabyte of them. Prints "writing" before the save and "saved" should the save return (it must not get
// there). The kill is SIGKILL, which no handler sees.

#include "Platform/AppKit/Document.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace {

// Large enough that writing it takes far longer than the watcher needs to notice.
constexpr qint64 DocumentBytes = qint64(64) << 20;

class LargeDocument final : public platform::Document
{
public:
    std::optional<QByteArray> dataOfType(const QString &, platform::Error *) override
    {
        return QByteArray(DocumentBytes, 'n');
    }
};

[[noreturn]] void die()
{
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QFileInfo target(path);
    std::atomic<bool> stop{false};
    // The save writes into a file of its own beside the document: a named temporary file, or
    // (where the system has them) one without a name until it is linked in place. Either way the
    // process holds it open, so the watcher looks at the process's open files.
    std::thread watcher([&] {
        const QString folder = target.absolutePath() + QLatin1Char('/');
        while (!stop) {
            const QDir descriptors(QStringLiteral("/proc/self/fd"));
            for (const QString &descriptor : descriptors.entryList(QDir::Files | QDir::System)) {
                const QString file = QFileInfo(descriptors.filePath(descriptor)).symLinkTarget();
                if (!file.startsWith(folder) || file == target.absoluteFilePath())
                    continue;
                struct stat status;
                if (::stat(descriptors.filePath(descriptor).toLocal8Bit().constData(), &status) == 0
                    && status.st_size >= (1 << 20))
                    die();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto document = std::make_shared<LargeDocument>();
    document->setFileURL(QUrl::fromLocalFile(path));
    document->setFileType(QStringLiteral("Large"));
    std::printf("writing\n");
    std::fflush(stdout);
    platform::Error error;
    const bool saved = document->saveToURL(document->fileURL(), document->fileType(),
                                           platform::SaveOperationType::SaveOperation, &error);
    stop = true;
    watcher.join();
    std::printf(saved ? "saved\n" : "failed\n");
    return 0;
}
