// Each program of the unpacked package started, so that a library, a plugin or a resource that
// the package lacks shows; the panel through its /usr/bin link, as the menu and a shell start it,
// and the launcher as an operator would meet it.
#include "debpackage.h"
#include "filebytes.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

const QString programFolder = QStringLiteral("opt/fixturepanel/bin/");
const QString stateFolder = QStringLiteral("var/opt/fixturepanel/");
// An account that is not root, for the launcher, which refuses root.
constexpr int operatorId = 65534;

// Qt's own trace of the first paint of a top-level window: the panel's window is up.
const QByteArray windowPainted = "Painting and flushing dirty top level";

// A short test as the launcher keeps it: start-up, pre-heat, three readings of the 70 °C stage.
const char shortLog[] = "2026-03-02 09:00:00.000 0\n"
                        "2026-03-02 09:00:04.120 cpld串口打开成功\n"
                        "2026-03-02 09:00:06.480 bmc串口打开成功\n"
                        "2026-03-02 09:00:09.001 a = 1\n"
                        "2026-03-02 09:00:09.002 0\n"
                        "2026-03-02 09:00:09.050 sensor温度:70\n"
                        "2026-03-02 09:00:09.560 temps 69 70 70 71 69 70 68 69 70 70 71 69 "
                        "70 69 70 71 70 69 68 70 70 69 71 70\n"
                        "2026-03-02 09:00:09.561 1\n"
                        "2026-03-02 09:00:09.562 duty = 31.5 fanDuty = 42\n"
                        "2026-03-02 09:00:10.060 temps 70 70 71 71 70 70 69 70 70 71 71 70 "
                        "70 70 71 71 70 70 69 70 71 70 71 70\n"
                        "2026-03-02 09:00:10.061 0\n"
                        "2026-03-02 09:00:10.062 duty = 22 fanDuty = 45\n"
                        "2026-03-02 09:00:10.560 temps 71 71 71 72 70 71 70 70 71 71 72 70 "
                        "71 70 71 72 71 70 70 71 71 71 72 71\n"
                        "2026-03-02 09:00:10.561 1\n"
                        "2026-03-02 09:00:10.562 duty = 12 fanDuty = 48\n";

// Starts from the caller's environment, so that PATH and the rest stay usable; the launcher tests
// then set or remove HOME on top of it.
QProcessEnvironment panelEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Switches on the logging category that prints windowPainted; without it the text would not
    // appear and the tests that wait for it would time out.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.widgets.painting=true"));
    // A message pattern inherited from the caller would decorate each log line, and the search for
    // a line that is exactly "3" would fail.
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    return environment;
}

} // namespace

// The package is unpacked once into m_root and shared by the tests. init() puts the position file
// back before each of them, and cleanup() ends whatever program startProgram() left in m_program,
// after a failed check too.
class PackagePrograms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelLoadsPositionThroughItsLink();
    void launcherKeepsTheLog();
    void launcherRefusesRoot();
    void launcherWithoutHome();
    void launcherWithoutItsLogStillStartsThePanel();
    void simulatorShortRun();
    void reportToolHelp();
    void reportToolCriteria();
    void reportToolShortRun();

private:
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    void startProgram(const QString &relative, const QProcessEnvironment &environment,
                      bool asOperator = false);

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_program;
};

void PackagePrograms::initTestCase()
{
    QVERIFY2(QFile::exists(packageFile()),
             qPrintable(packageFile() + " is missing; scripts/package builds it"));
    QString error;
    QVERIFY2(unpackPackage(m_root.path(), &error), qPrintable(error));
    // Reachable by the operator's account, as / is.
    QVERIFY(QFile::setPermissions(m_root.path(), QFile::permissions(m_root.path()) |
                                                     QFile::ReadOther | QFile::ExeOther));
    // The state folder, as the maintainer scripts make it.
    QVERIFY(QDir().mkpath(path(stateFolder)));
}

// Written anew for each test, so that none depends on what an earlier program did to the file. The
// 3 differs from the default 0, which tells a loaded position from an unloaded one.
void PackagePrograms::init()
{
    // Where the lift stood when the panel was last closed, in the state folder.
    QVERIFY(writeFile(path(stateFolder + "motor.ini"), "[Motor]\nPosition=3\n"));
}

void PackagePrograms::cleanup()
{
    if (m_program) {
        m_program->kill();
        m_program->waitForFinished();
        m_program.reset();
    }
}

void PackagePrograms::startProgram(const QString &relative, const QProcessEnvironment &environment,
                                   bool asOperator)
{
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    // setpriv changes the user and group, drops the supplementary groups and then executes the
    // program in its own process, so state(), the output and the kill() in cleanup() concern the
    // launcher itself. Taking another account this way needs root.
    if (asOperator)
        m_program->start(QStringLiteral("setpriv"), {"--reuid=" + QString::number(operatorId),
                                                     "--regid=" + QString::number(operatorId),
                                                     "--clear-groups", "--", path(relative)});
    else
        m_program->start(path(relative), QStringList());
    // For an operator run this proves just that setpriv started, so the callers still wait for the
    // program's own output.
    QVERIFY2(m_program->waitForStarted(), qPrintable(m_program->errorString()));
}

void PackagePrograms::panelLoadsPositionThroughItsLink()
{
    startProgram(QStringLiteral("usr/bin/fixturepanel"), panelEnvironment());
    QByteArray log;
    // The expression is evaluated at every poll and each read drains the pipe, so the pieces are
    // added to log; a marker split between two reads is still found.
    QTRY_VERIFY2_WITH_TIMEOUT((log += m_program->readAllStandardError()).contains(windowPainted),
                              log.right(2000).constData(), 30000);
    QCOMPARE(m_program->state(), QProcess::Running);

    // The position loaded at start is the state folder's, through the link beside the real
    // executable, not the default 0 of a folder (the /usr/bin link's) that holds no motor.ini.
    QVERIFY2(log.split('\n').contains("3"), log.left(2000).constData());
    QVERIFY(!log.contains("motor.ini"));
    QVERIFY(!QFile::exists(path("usr/bin/motor.ini")));
    QVERIFY(QFileInfo(path(programFolder + "motor.ini")).isSymLink());
}

void PackagePrograms::launcherKeepsTheLog()
{
    QTemporaryDir home;
    // A QTemporaryDir is open to its owner alone, so it is handed to the operator, under whose
    // account the log folder is made in it. Changing the owner needs root.
    QCOMPARE(chown(QFile::encodeName(home.path()).constData(), operatorId, operatorId), 0);
    QProcessEnvironment environment = panelEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Taken before the start, so that a run across midnight passes: with before at 2026-03-02 and
    // a log named 2026-03-03, the day still lies between before and the current date.
    const QDate before = QDate::currentDate();
    startProgram(QStringLiteral("usr/bin/fixturepanel-record"), environment, true);

    const QDir logs(home.filePath(QStringLiteral("fixturepanel-logs")));
    // Gives the log's text if the folder holds exactly one file, else nothing. The wait below
    // therefore goes on while the folder is absent or empty, and does not end while there are two
    // files.
    const auto logText = [&logs] {
        const QStringList files = logs.entryList(QDir::Files);
        return files.size() == 1 ? readFile(logs.filePath(files.first())) : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(windowPainted), 30000);
    QCOMPARE(m_program->state(), QProcess::Running);
    QVERIFY(m_program->readAllStandardError().isEmpty());

    // One file a day, named by its date; each line opens with its time on the wall clock and
    // on the boot clock.
    const QDate day =
        QDate::fromString(QFileInfo(logs.entryList(QDir::Files).first()).baseName(), Qt::ISODate);
    // A name that is not a date gives an invalid QDate, which sorts before every valid one and so
    // fails the first comparison.
    QVERIFY2(day >= before && day <= QDate::currentDate(), qPrintable(day.toString()));
    QVERIFY2(logs.entryList(QDir::Files).first().endsWith(QStringLiteral(".log")),
             qPrintable(logs.entryList(QDir::Files).first()));
    // Matches a line such as "2026-03-02 09:00:04.120   812.345 3": wall clock, boot clock, then
    // the loaded position. MultilineOption makes ^ and $ hold at every line and not just at the
    // ends of the log.
    const QRegularExpression positionLine(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} +\\d+\\.\\d{3} 3$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(positionLine.match(QString::fromUtf8(logText())).hasMatch(),
             logText().left(2000).constData());
}

void PackagePrograms::launcherRefusesRoot()
{
    if (geteuid() != 0)
        QSKIP("needs root (CI runs as root)");
    QTemporaryDir home;
    QProcessEnvironment environment = panelEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    const CommandResult run =
        runCommand(path("usr/bin/fixturepanel-record"), {}, 30000, environment);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.startsWith("fixturepanel-record: not starting the panel as root") &&
                 run.err.contains("run it as an operator in the group dialout"),
             qPrintable(run.describe()));
    QVERIFY(!run.err.contains(windowPainted));
    // The refusal has to come before the log folder is made.
    QVERIFY(QDir(home.path()).isEmpty());
}

void PackagePrograms::launcherWithoutHome()
{
    QTemporaryDir work;
    // Open to the operator's writes, so that a folder made here by mistake would succeed and show;
    // otherwise the check for emptiness could hold for lack of permission alone.
    QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::WriteOther |
                                                   QFile::ExeOther));
    QProcessEnvironment environment = panelEnvironment();
    environment.remove(QStringLiteral("HOME"));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(work.path());
    launcher.start(QStringLiteral("setpriv"),
                   {"--reuid=" + QString::number(operatorId),
                    "--regid=" + QString::number(operatorId), "--clear-groups", "--",
                    path("usr/bin/fixturepanel-record")});
    QVERIFY(launcher.waitForFinished(30000));
    const QByteArray err = launcher.readAllStandardError();
    QCOMPARE(launcher.exitCode(), 1);
    QVERIFY2(err.startsWith("fixturepanel-record: HOME is not set"), err.constData());
    // Nothing made in the working folder (a "~" folder, say).
    QVERIFY(QDir(work.path()).isEmpty());
}

void PackagePrograms::launcherWithoutItsLogStillStartsThePanel()
{
    // A home the operator cannot write, and logger as the system log's client, kept in a file.
    QTemporaryDir home;
    QTemporaryDir tools;
    const QString loggerCalls = tools.filePath(QStringLiteral("logger-calls"));
    // Appends its arguments as one line for each call: logger -t a -- b leaves "-t a -- b".
    QVERIFY(writeFile(tools.filePath(QStringLiteral("logger")),
                      "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + loggerCalls.toUtf8() + "\n"));
    QVERIFY(QFile::setPermissions(tools.filePath(QStringLiteral("logger")),
                                  QFile::permissions(tools.filePath(QStringLiteral("logger"))) |
                                      QFile::ExeOwner | QFile::ExeOther | QFile::ReadOther));
    // The script runs under the operator's account and creates logger-calls itself, so others need
    // write access to this folder as well as passage.
    QVERIFY(QFile::setPermissions(tools.path(), QFile::permissions(tools.path()) |
                                                    QFile::WriteOther | QFile::ExeOther |
                                                    QFile::ReadOther));
    QProcessEnvironment environment = panelEnvironment();
    // This home keeps its owner and its owner-only mode, unlike the one in launcherKeepsTheLog(),
    // so that making the log folder in it fails.
    environment.insert(QStringLiteral("HOME"), home.path());
    // The test's folder comes first in PATH, so the launcher's logger call finds the script above
    // before the system's own logger.
    environment.insert(QStringLiteral("PATH"),
                       tools.path() + ':' + environment.value(QStringLiteral("PATH")));
    startProgram(QStringLiteral("usr/bin/fixturepanel-record"), environment, true);

    QByteArray err;
    QTRY_VERIFY2_WITH_TIMEOUT((err += m_program->readAllStandardError()).contains(windowPainted),
                              err.right(2000).constData(), 30000);
    QCOMPARE(m_program->state(), QProcess::Running);
    // The text ends at the opening bracket because the system's error message follows there and is
    // checked by itself below.
    const QByteArray reason = "cannot keep the log in " + home.path().toUtf8() +
                              "/fixturepanel-logs/" +
                              QDate::currentDate().toString(Qt::ISODate).toUtf8() + ".log (";
    QVERIFY2(err.startsWith("fixturepanel-record: " + reason), err.left(2000).constData());
    QVERIFY2(err.left(err.indexOf('\n')).contains("Permission denied"), err.left(2000).constData());
    const QByteArray logged = readFile(loggerCalls);
    QVERIFY2(logged.startsWith("-t fixturepanel-record -- " + reason), logged.constData());
    QVERIFY(QDir(home.path()).isEmpty());
}

void PackagePrograms::simulatorShortRun()
{
    QTemporaryDir links;
    const CommandResult run = runCommand(
        path("usr/bin/fixturesim"),
        {QStringLiteral("--dir"), links.path(), QStringLiteral("--duration"), QStringLiteral("1")},
        30000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.startsWith("bmc: /dev/pts/") && run.out.contains("\ncpld: /dev/pts/"),
             qPrintable(run.describe()));
}

void PackagePrograms::reportToolHelp()
{
    // REPORT_TOOL_BUILT is an ordinary condition and not an #if, so the test is compiled in every
    // build and reported as skipped where the tool is left out.
    if (!REPORT_TOOL_BUILT)
        QSKIP("fixturereport is not part of this build");
    const CommandResult help =
        runCommand(path("usr/bin/fixturereport"), {QStringLiteral("--help")}, 30000);
    QVERIFY2(help.finished && help.exitCode == 0 && help.out.contains("--out"),
             qPrintable(help.describe()));
}

// The installed criteria are the tool's built-in ones, every key with its meaning.
void PackagePrograms::reportToolCriteria()
{
    if (!REPORT_TOOL_BUILT)
        QSKIP("fixturereport is not part of this build");
    const CommandResult builtIn =
        runCommand(path("usr/bin/fixturereport"), {QStringLiteral("--print-criteria")}, 30000);
    QVERIFY2(builtIn.finished && builtIn.exitCode == 0, qPrintable(builtIn.describe()));
    const QByteArray installed = readFile(path("etc/fixturepanel/criteria.ini"));
    // Compared byte for byte, comments and line ends included, so a change of the built-in text
    // needs the same change in the installed file.
    QCOMPARE(installed, builtIn.out);
    // Each key under a comment that says what it means.
    for (const char *key : {"band", "control_share", "channel_share", "max_gap", "max_above",
                            "min_dwell", "heaters_off"}) {
        // The newline in the pattern ties the key to the start of a line, and at is then the end
        // of the line above. With "# x\nband = 2", at is 3, the lack of an earlier newline gives
        // previous = -1, and the two characters from 0 are "# ".
        const int at = installed.indexOf(QByteArray("\n") + key + " = ");
        QVERIFY2(at > 0, key);
        const int previous = installed.lastIndexOf('\n', at - 1);
        QVERIFY2(installed.mid(previous + 1, 2) == "# ", key);
    }
}

void PackagePrograms::reportToolShortRun()
{
    if (!REPORT_TOOL_BUILT)
        QSKIP("fixturereport is not part of this build");
    QTemporaryDir work;
    const QString log = work.filePath(QStringLiteral("2026-03-02.log"));
    QVERIFY(writeFile(log, shortLog));
    // Not created here, so the tool has to make the folder itself.
    const QString out = work.filePath(QStringLiteral("record"));

    const CommandResult run =
        runCommand(path("usr/bin/fixturereport"), {QStringLiteral("--out"), out, log}, 60000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));

    // Trimmed first, because a final newline would give split() an empty fifth row.
    const QList<QByteArray> rows = readFile(out + "/readings.csv").trimmed().split('\n');
    QCOMPARE(rows.size(), 4); // the header and the three readings
    QVERIFY2(rows.first().startsWith("reading,"), rows.first().constData());
    QVERIFY(!QImage(out + "/chart.png").isNull());
    QVERIFY(readFile(out + "/report.pdf").startsWith("%PDF-"));
}

QTEST_GUILESS_MAIN(PackagePrograms)
#include "tst_package_programs.moc"
