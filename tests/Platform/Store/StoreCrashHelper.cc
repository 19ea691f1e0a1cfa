// Saves a large change into the store named by the first argument and stops in the middle of
// writing it (a value transformer that never returns), so that the test can kill it there.
// It writes "midsave" to its standard output when it has stopped.

#include "Platform/Foundation/ValueTransformer.h"
#include "StoreTestModels.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

class StallingTransformer final : public platform::ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        if (++_calls == 30000) {
            std::fputs("midsave\n", stdout);
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
        return value.toByteArray();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value; }

private:
    mutable int _calls = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    platform::ValueTransformer::setValueTransformer(std::make_shared<StallingTransformer>(),
                                                    QStringLiteral("StoreTestPayloadTransformer"));
    auto stack = storetest::openStack(QString::fromLocal8Bit(argv[1]));
    if (!stack)
        return 3;
    const QByteArray payload(512, 'x');
    for (int i = 0; i < 40000; ++i) {
        auto song = stack.context->insertNewObjectForEntityForName(QStringLiteral("Song"));
        song->setValueForKey(QStringLiteral("crash %1").arg(i), QStringLiteral("title"));
        song->setValueForKey(qint64(100000 + i), QStringLiteral("number"));
        song->setValueForKey(payload, QStringLiteral("payload"));
    }
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    stack.context->save();
    std::fputs("saved\n", stdout);
    return 0;
}
