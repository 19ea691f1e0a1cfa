#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Shared by the tests of the readers of other programs' files: files in a temporary folder,
// a pinned local time zone (these formats write local times) and the collected log lines.
namespace readertestsupport {

// Collects the messages of the Qt message handler while it lives; the previous handler still
// gets them.
class LogCollector
{
public:
    LogCollector()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        _previous = qInstallMessageHandler(&LogCollector::handle);
    }
    ~LogCollector()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return _lines;
    }
    bool contains(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static QMutex &mutex()
    {
        static QMutex shared;
        return shared;
    }
    static LogCollector *&current()
    {
        static LogCollector *collector = nullptr;
        return collector;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (LogCollector *collector = current()) {
                collector->_lines.append(message);
                previous = collector->_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

// A test of a reader of local times: the zone is Berlin's during the test.
class LocalTimeReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ASSERT_TRUE(_folder.isValid());
    }
    void TearDown() override
    {
        qputenv("TZ", _savedZone);
        tzset();
    }

    QUrl writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = _folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    // Seconds since the reference date of a Berlin wall-clock time.
    static double berlinSeconds(QDate date, QTime time)
    {
        return double(QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    }

    QTemporaryDir _folder;

private:
    QByteArray _savedZone;
};

// Hostile variations of a good file: cut short at several places, numbers replaced by NaN and
// huge values, and binary noise.
inline QList<QByteArray> hostileVariants(const QByteArray &good)
{
    QList<QByteArray> variants;
    for (const double fraction : {0.1, 0.3, 0.5, 0.7, 0.9})
        variants.append(good.left(qsizetype(good.size() * fraction)));
    QByteArray nan = good, huge = good, negative = good;
    for (const char *digit : {"1", "5", "0"}) {
        nan.replace(digit, "nan");
        huge.replace(digit, "9999999999999999999999");
    }
    negative.replace("1", "-1");
    variants << nan << huge << negative;
    QByteArray binary;
    std::srand(7);
    for (int i = 0; i < 4096; ++i)
        binary.append(char(std::rand() & 0xff));
    variants << binary << good.left(good.size() / 2) + binary << QByteArray() << QByteArray("\0\0\0", 3);
    // Short lines: every line cut to its first few characters.
    QByteArray shortLines;
    for (const QByteArray &line : good.split('\n'))
        shortLines += line.left(3) + '\n';
    variants << shortLines;
    return variants;
}

} // namespace readertestsupport
