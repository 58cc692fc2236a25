// The program's own main, run offscreen: its first log line names it, the style sheet is in
// force before the window is built, the window is shown in the sheet's colours, and main
// returns 0 once the window is closed. The run is watched from inside the application, the
// findings checked afterwards.

#include "channeltable.h"
#include "logcapture.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QtTest>

int fixturepanelMain(int argc, char **argv);

namespace {

struct Findings
{
    bool windowBuilt = false;
    QString styleSheetAtWindow; // in force when the window received its first event
    bool shown = false;
    QColor firstSwatch;
    bool closedByTest = false;
    int exitCode = -1;
    QStringList logLines;
};
Findings findings;

// A main that never shows the window would never end on its own.
constexpr int giveUpMs = 20000;

void inspectAndClose(QPointer<QMainWindow> window)
{
    if (!window)
        return;
    findings.shown = QTest::qWaitForWindowExposed(window) && window->isVisible();
    if (auto *swatch = window->findChild<QWidget *>(channels[0].name))
        findings.firstSwatch = centrePixel(swatch);
    findings.closedByTest = true;
    window->close();
}

class StartupWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QMainWindow *>(watched);
        if (window && !findings.windowBuilt) {
            findings.windowBuilt = true;
            findings.styleSheetAtWindow = qApp->styleSheet();
        }
        if (window && event->type() == QEvent::Show && !m_showSeen) {
            m_showSeen = true;
            QTimer::singleShot(0, qApp,
                               [w = QPointer<QMainWindow>(window)] { inspectAndClose(w); });
        }
        return false;
    }

private:
    bool m_showSeen = false;
};

// Runs inside the program's QApplication constructor, before main goes on.
void watchStartup()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    qApp->installEventFilter(new StartupWatch(qApp));
    QTimer::singleShot(giveUpMs, qApp, [] {
        if (!findings.closedByTest)
            qApp->exit(-1);
    });
}
Q_COREAPP_STARTUP_FUNCTION(watchStartup)

QString embeddedStyleSheet()
{
    QFile file(":/resources/style.qss");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class StartupMain : public QObject
{
    Q_OBJECT

private slots:
    void styleSheetInForceBeforeTheWindow()
    {
        QVERIFY(findings.windowBuilt);
        const QString sheet = embeddedStyleSheet();
        QVERIFY(!sheet.isEmpty());
        QCOMPARE(findings.styleSheetAtWindow, sheet);
    }
    void windowShownInTheSheetsColours()
    {
        QVERIFY(findings.shown);
        QCOMPARE(findings.firstSwatch, QColor(channels[0].colour));
    }
    void firstLogLineNamesTheProgram()
    {
        QVERIFY(!findings.logLines.isEmpty());
        QCOMPARE(findings.logLines.first(), QString("fixturepanel ") + FIXTUREPANEL_VERSION);
        QCOMPARE(findings.logLines.filter(QRegularExpression("^fixturepanel ")).size(), 1);
    }
    // The log's wall times are read in the zone the line names.
    void secondLogLineNamesTheClockZone()
    {
        QVERIFY(findings.logLines.size() >= 2);
        QCOMPARE(findings.logLines[1], QString("clock zone: +08:00 Asia/Shanghai"));
        QCOMPARE(findings.logLines.filter(QRegularExpression("^clock zone: ")).size(), 1);
    }
    void returnsZeroOnceTheWindowIsClosed()
    {
        QVERIFY2(findings.closedByTest, "the window was never shown");
        QCOMPARE(findings.exitCode, 0);
    }
};

int main(int argc, char **argv)
{
    {
        // Both threads log: the port thread its loaded lift position.
        const LogCapture log;
        qputenv("TZ", "Asia/Shanghai");
        findings.exitCode = fixturepanelMain(argc, argv);
        findings.logLines = log.lines();
    }
    QCoreApplication app(argc, argv);
    StartupMain checks;
    return QTest::qExec(&checks, argc, argv);
}

#include "tst_startup_main.moc"
