// The application controller's developer tests: a self-test of the platform services and the
// entry that runs one of the route document's test cases on a document. No code of the
// application calls them.

#include "AppController.h"

#include "MyDocument.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Exception.h"

#include <QFileInfo>
#include <QStringList>

#include <set>

namespace {

// The name a helper program is surely missing under: the self-test expects it not to be found.
const QString MissingProgramName = QStringLiteral("moravel-missing-helper-program");

[[noreturn]] void failAssertion(const QString &method, const QString &description, int line)
{
    platform::AssertionHandler::current().handleFailure(method, QString(), QStringLiteral("AppController+TestCases.cpp"),
                                                        line, description);
    // A handler installed in place of the platform's must not let the self-test go on either.
    throw platform::InternalInconsistencyException(description);
}

template<typename Values>
QString listText(const Values &values)
{
    QStringList texts;
    for (const int value : values)
        texts.append(QString::number(value));
    return QStringLiteral("(%1)").arg(texts.join(QStringLiteral(", ")));
}

} // namespace

bool AppController::unitTestApplication()
{
    const QString method = QStringLiteral("-[AppController unitTestApplication]");
    // The programs stand for what the application's helpers need: one that every system has, and
    // one that none has.
    const bool missingInstalled = supportApplicationInstalled(MissingProgramName);
    platform::systemLog(QStringLiteral("installed %1: %2").arg(MissingProgramName).arg(long(missingInstalled)));
    if (missingInstalled)
        failAssertion(method, QStringLiteral("supportApplicationInstalled failed"), __LINE__);
    const QString shell = QStringLiteral("sh");
    const bool shellInstalled = supportApplicationInstalled(shell);
    platform::systemLog(QStringLiteral("installed %1: %2").arg(shell).arg(long(shellInstalled)));
    if (!shellInstalled)
        failAssertion(method, QStringLiteral("supportApplicationInstalled failed"), __LINE__);

    const QList<int> array{10, 20, 20};
    platform::systemLog(QStringLiteral("array: %1").arg(listText(array)));
    if (array.size() != 3)
        failAssertion(method, QStringLiteral("array element count failed"), __LINE__);

    std::set<int> set(array.begin(), array.end());
    platform::systemLog(QStringLiteral("set: %1").arg(listText(set)));
    if (set.size() != 2)
        failAssertion(method, QStringLiteral("set element count failed"), __LINE__);
    set.insert(array.begin(), array.end());
    if (set.size() != 2)
        failAssertion(method, QStringLiteral("set element count failed"), __LINE__);

    // Equal sets are one member of a set of sets.
    const std::set<std::set<int>> sets{std::set<int>{10}, std::set<int>{10}};
    if (sets.size() != 1)
        failAssertion(method, QStringLiteral("set element count failed"), __LINE__);
    return true;
}

void AppController::unitTestWithDocument(const QString &path, const QString &selector)
{
    const std::shared_ptr<platform::DocumentController> controller = platform::DocumentController::sharedDocumentController();
    if (path.isNull()) {
        const platform::DocumentPtr document = controller->openUntitledDocumentAndDisplay(true, nullptr);
        if (const auto routeDocument = std::dynamic_pointer_cast<MyDocument>(document))
            routeDocument->runUnitTest(selector);
        else if (document)
            failAssertion(QStringLiteral("-[AppController unitTestWithDocument:withTest:]"),
                          QStringLiteral("invalid object of class %1").arg(document->className()), __LINE__);
        return;
    }
    if (!QFileInfo::exists(path))
        return;
    controller->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(path), true,
        [selector](const platform::DocumentPtr &document, bool, const platform::Error *error) {
            if (error && !error->isNull()) {
                platform::systemLog(error->description());
                return;
            }
            const auto routeDocument = std::dynamic_pointer_cast<MyDocument>(document);
            if (!routeDocument)
                failAssertion(QStringLiteral("-[AppController unitTestWithDocument:withTest:]"),
                              QStringLiteral("invalid object of class %1")
                                  .arg(document ? document->className() : QStringLiteral("nil")),
                              __LINE__);
            routeDocument->runUnitTest(selector);
        });
}
