// Receiving one message through the local-network sync channel, in its reads of at most 1024
// bytes each answered by an acknowledgement, against a plain reference: the same bytes read in
// 1024-byte pieces through a bare QTcpSocket pair and decoded into one text. CPU time of the
// process, median of the runs; the channel should stay linear in the message's size.

#include "External/BonjourTrailSyncService/BonjourTrailSyncService.h"

#include "PlainComparison.h"

#include "NetServiceRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool runUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The channel writes a system-log line per stream event: kept out of the benchmark's report.
class QuietStandardError
{
public:
    QuietStandardError() : _saved(dup(STDERR_FILENO))
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStandardError()
    {
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }

private:
    int _saved;
};

class CountingDelegate : public BonjourTrailSyncServiceDelegate
{
public:
    void syncServiceDidFailWithError(BonjourTrailSyncService &, const platform::Error &) override { ++failures; }
    void syncServiceDidStartTransfer(BonjourTrailSyncService &) override {}
    void syncServiceDidReceiveDataString(BonjourTrailSyncService &, const QString &text) override { received = text.size(); }
    void syncServiceDidFinishSending(BonjourTrailSyncService &) override {}
    qsizetype received = -1;
    int failures = 0;
};

QByteArray message(qint64 bytes)
{
    // Text with some two-byte characters, as GPX with place names has.
    QByteArray payload;
    payload.reserve(bytes);
    const QByteArray piece = QStringLiteral("<trkpt lat=\"43.7\" lon=\"7.26\"><name>Côte</name></trkpt>\n").toUtf8();
    while (payload.size() + piece.size() <= bytes - 10)
        payload += piece;
    payload += QByteArray(bytes - 10 - payload.size(), 'x');
    return "START|" + payload + "|END";
}

// One receipt through the channel: CPU seconds from the first byte written to the message.
double channelRun(const QByteArray &bytes)
{
    auto delegate = std::make_shared<CountingDelegate>();
    auto channel = BonjourTrailSyncService::create(delegate, QStringLiteral("bench.channel"), true);
    QTcpSocket phone;
    phone.connectToHost(QStringLiteral("127.0.0.1"), channel->server()->port());
    runUntil([&] { return channel->isConnected(); });
    const double start = processSeconds();
    phone.write(bytes);
    // The phone reads the acknowledgements as they come, as a phone would.
    QObject::connect(&phone, &QIODevice::readyRead, [&phone] { phone.readAll(); });
    runUntil([&] { return delegate->received >= 0 || delegate->failures > 0; });
    const double seconds = processSeconds() - start;
    channel->dispose();
    return seconds;
}

// The same bytes through a bare socket pair, in 1024-byte reads decoded into one text.
double plainRun(const QByteArray &bytes)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket phone;
    phone.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    runUntil([&] { return server.hasPendingConnections(); });
    std::unique_ptr<QTcpSocket> desktop(server.nextPendingConnection());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    qint64 received = 0;
    QObject::connect(desktop.get(), &QIODevice::readyRead, [&] {
        char buffer[1024];
        qint64 count;
        while ((count = desktop->read(buffer, sizeof buffer)) > 0) {
            received += count;
            text += decoder.decode(QByteArrayView(buffer, count));
        }
    });
    const double start = processSeconds();
    phone.write(bytes);
    runUntil([&] { return received == bytes.size() && text.contains(QLatin1String("|END")); });
    return processSeconds() - start;
}

void BM_SyncChannelReceive(benchmark::State &state)
{
    platform::NetServiceDiscovery::setCurrent(std::make_shared<platform::NetServiceRegistry>());
    const QByteArray bytes = message(state.range(0) * 1024 * 1024);
    std::vector<double> times;
    std::vector<double> plainTimes;
    QuietStandardError quiet;
    for (auto _ : state) {
        times.push_back(channelRun(bytes));
        plainTimes.push_back(plainRun(bytes));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["msPerMB"] = 1000 * plaincomparison::median(times) / double(state.range(0));
    platform::NetServiceDiscovery::setCurrent(nullptr);
}

} // namespace

BENCHMARK(BM_SyncChannelReceive)->ArgName("MB")->Arg(1)->Arg(5)->Iterations(5)->Unit(benchmark::kMillisecond);
