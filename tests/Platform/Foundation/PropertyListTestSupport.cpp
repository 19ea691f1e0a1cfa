#include "PropertyListTestSupport.h"
#include "TestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QFileInfo>
#include <QProcess>

namespace plisttest {

QString describe(const QVariant &value)
{
    using platform::Date;
    using platform::OrderedDictionary;
    using platform::PropertyListUid;
    const QMetaType type = value.metaType();
    if (!value.isValid())
        return QStringLiteral("invalid");
    switch (type.id()) {
    case QMetaType::QString:
        return QStringLiteral("string:\"%1\"").arg(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case QMetaType::LongLong:
        return QStringLiteral("int:%1").arg(value.toLongLong());
    case QMetaType::ULongLong:
        return QStringLiteral("uint:%1").arg(value.toULongLong());
    case QMetaType::Double:
        return QStringLiteral("real:%1").arg(value.toDouble(), 0, 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("data:<%1>").arg(QString::fromLatin1(value.toByteArray().toHex()));
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describe(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + QLatin1Char('=') + describe(it.value()));
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        break;
    }
    if (type == QMetaType::fromType<Date>())
        return QStringLiteral("date:%1").arg(value.value<Date>().timeIntervalSinceReferenceDate(), 0, 'g', 17);
    if (type == QMetaType::fromType<PropertyListUid>())
        return QStringLiteral("uid:%1").arg(value.value<PropertyListUid>().value);
    if (type == QMetaType::fromType<OrderedDictionary>()) {
        const auto dictionary = value.value<OrderedDictionary>();
        QStringList items;
        for (qsizetype i = 0; i < dictionary.size(); ++i)
            items.append(dictionary.keyAt(i) + QLatin1Char('=') + describe(dictionary.valueAt(i)));
        return QStringLiteral("ordered{") + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QStringLiteral("other:%1").arg(QString::fromLatin1(type.name()));
}

int run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        if (output)
            *output = process.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString sourceFolder()
{
    return moraveltest::sourcePath(QStringLiteral("tests/Platform/Foundation"));
}

} // namespace plisttest
