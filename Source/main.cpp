#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moravel"));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Moravel"));
    window.resize(1024, 700);
    window.show();

    return app.exec();
}
