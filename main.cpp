#include "lastgasp.h"
#include "logformat.h"
#include "logtexts.h"
#include "mainwindow.h"
#include "safetylimits.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>

int main(int argc, char **argv)
{
    // Names the program in its log before anything else, so a record tells where a run begins.
    qDebug().noquote() << logtext::panelStart + QStringLiteral(FIXTUREPANEL_VERSION);
    qDebug().noquote() << logformat::clockZoneLine(QDateTime::currentDateTime());
    lastgasp::install();
    QApplication a(argc, argv);
    TerminationSignals endRequests;
    if (!endRequests.install())
        qDebug("SIGTERM, SIGINT and SIGHUP are not caught: they end the panel at once");
    // The limits the heater checks trip at, and any bad entry of their file.
    for (const QString &line : panelSafetyLimits().logLines)
        qDebug().noquote() << line;

    // Set before the window exists so the legend shows its colours from the first paint.
    QFile styleFile(":/resources/style.qss");
    if (styleFile.open(QIODevice::ReadOnly)) {
        a.setStyleSheet(QString::fromUtf8(styleFile.readAll()));
        styleFile.close();
    }

    MainWindow w;
    // A shutdown, Ctrl-C or a closed terminal ends the panel as closing its window does.
    QObject::connect(&endRequests, &TerminationSignals::received, &w, [&w](int signalNumber) {
        qDebug().noquote() << QStringLiteral("ending on ") +
                                  QString(TerminationSignals::name(signalNumber));
        w.close();
        QCoreApplication::quit();
    });
    w.show();
    return a.exec();
}
