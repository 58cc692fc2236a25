// fixturereport: turns a log of the panel into a record of each test in it: readings.csv,
// chart.png, channels.png, report.pdf, summary.json and SHA256SUMS, judges each test against
// the criteria and prints the summary.
#include "channelcharts.h"
#include "chartimage.h"
#include "checksums.h"
#include "collect.h"
#include "criteria.h"
#include "csvwriter.h"
#include "loginput.h"
#include "logreader.h"
#include "pdfreport.h"
#include "provenance.h"
#include "recordfolder.h"
#include "stages.h"
#include "summary.h"
#include "summaryjson.h"
#include "summarytext.h"
#include "verdict.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// The stages --stage takes, as the stage box lists them: "40 or 70".
QString stageChoices()
{
    // For stages 40, 55 and 70 the last one is taken off first, the rest is joined to "40, 55",
    // and the result is "40, 55 or 70"; with a single stage it stands alone. The table must hold
    // at least one stage, as takeLast needs a non-empty list.
    QStringList names;
    for (const PanelStage &stage : panelStages)
        names << QString::number(stage.temperature);
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(", ") + " or " + last;
}

// Bad input and bad usage.
constexpr int badInput = 2;
// The record could not be written.
constexpr int writeFailed = 1;
// The record was written, and a test failed its criteria.
constexpr int testFailed = 3;

// The summary's units and the panel's texts are UTF-8, as the log is, whatever the locale.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

// One message is one line on the stream, with the program's name in front, so the text passed in
// carries no line end of its own.
void printLine(FILE *stream, const QString &text)
{
    print(stream, "fixturereport: " + text + '\n');
}

// Beside the log, without ".gz": 2026-12-20.log.gz → 2026-12-20-report.
QString defaultOutput(const QString &logPath)
{
    // Links are resolved first, so a log reached through a link gets its record beside the real
    // file and under that file's name. main gets here only without --out, which it has already
    // refused for a pipe.
    QFileInfo log(QFileInfo(logPath).canonicalFilePath());
    QString name = log.fileName();
    if (name.endsWith(".gz"))
        name.chop(3);
    // completeBaseName drops just the last suffix: "run.1.log.gz" loses ".gz" above, then ".log"
    // here, and gives "run.1-report".
    return log.absoluteDir().filePath(QFileInfo(name).completeBaseName() + "-report");
}

QString currentUser()
{
    // The entry belongs to the C library and may be overwritten by the next lookup, so the name is
    // copied out at once. An effective user without an entry gives an empty name.
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

// Written in one checked write: a write cut short by a full disk reports no error of its own.
bool writeBytes(const QByteArray &bytes, const QString &path)
{
    // QSaveFile writes to a temporary file and puts it under the given name at commit. When the
    // open or the write fails, commit is not reached and a file already at that path stays as it
    // was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool writeImage(const QImage &image, const QString &path)
{
    // The PNG is encoded in memory first, so that the file itself goes through the checked write
    // of writeBytes. An image that cannot be encoded, such as a null one, fails before any file is
    // touched.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    return image.save(&png, "PNG") && writeBytes(png.data(), path);
}

// One test as the record holds it.
struct JudgedTest
{
    // A reference, not a copy: the test has to outlive this object. main points it at an element
    // of log.tests, which stays unchanged through the loop.
    const TestRecord &test;
    RegulationFigures figures;
    Verdict verdict;
    QVector<SummaryTable> tables;
};

// The files of one test, staged in the record's folder; an empty string when all went well,
// else what failed, named by the file's final path.
QString writeRecord(const JudgedTest &judged, const QByteArray &json, const PageFacts &facts,
                    RecordFolder &record, const QString &prefix)
{
    const TestRecord &test = judged.test;
    // The message names the place where the operator expects the file, not the staging path it is
    // being written to.
    const auto failed = [&](const QString &name) {
        return QString("%1: cannot be written").arg(record.finalPath(prefix + name));
    };
    // An empty path means there is no place to write to; the folder's own error says why and is
    // returned instead of the general text.
    const QString csv = record.stagedPath(prefix + recordfile::readings);
    if (csv.isEmpty())
        return record.error();
    if (!writeReadingsCsv(test, csv))
        return failed(recordfile::readings);
    // Both images are kept after they are saved, because the report further down takes the same
    // ones; its charts therefore match the PNG files.
    const QImage chart = renderChart(test);
    if (!writeImage(chart, record.stagedPath(prefix + recordfile::chart)))
        return failed(recordfile::chart);
    const QImage channels = renderChannelCharts(test);
    if (!writeImage(channels, record.stagedPath(prefix + recordfile::channels)))
        return failed(recordfile::channels);
    if (!writePdfReport(test, judged.tables, chart, channels,
                        record.stagedPath(prefix + recordfile::report), facts))
        return failed(recordfile::report);
    if (!writeBytes(json, record.stagedPath(prefix + recordfile::summary)))
        return failed(recordfile::summary);
    // The checksum file is taken off the list since it cannot hold its own sum. The sums come last
    // because they are read back from the staged files, so a file written or changed after this
    // step would not match them.
    QStringList summed = recordfile::all;
    summed.removeAll(recordfile::checksums);
    QString unreadable;
    // path() cuts the file name off and leaves the staged folder of this test, in which the listed
    // names are looked up. An empty result means a file could not be read, and unreadable then
    // says which.
    const QByteArray sums = sha256Sums(
        QFileInfo(record.stagedPath(prefix + recordfile::checksums)).path(), summed, &unreadable);
    if (sums.isEmpty())
        return QString("%1: cannot be read back").arg(record.finalPath(prefix + unreadable));
    if (!writeBytes(sums, record.stagedPath(prefix + recordfile::checksums)))
        return failed(recordfile::checksums);
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    // The list is built by hand because no application object exists yet to supply it. The
    // program's name stays in front, as QCommandLineParser::parse skips the first entry.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Turns a log of fixturepanel into a record of each test in it: readings.csv (every "
        "reading), chart.png (the whole test), channels.png (each channel on its own) and "
        "report.pdf (the summary and both charts), summary.json (the same for programs) and "
        "SHA256SUMS, judges each test against the criteria and prints the summary.\n"
        "A log of one test gets one folder; a log of several tests (several runs appended to "
        "one file) gets a folder test-1, test-2, ... in it for each test. LOG may be compressed "
        "with gzip, a pipe, or - for standard input (then --out is needed).\n"
        "Criteria: --criteria FILE, else ~/.config/fixturepanel/criteria.ini, else "
        "/etc/fixturepanel/criteria.ini, else the built-in ones (--print-criteria).\n"
        "fixturereport --collect DIR... writes one CSV row per test of the records under the "
        "folders instead.\n"
        "Exit status: 0 every test passed, 3 the record was written and a test failed its "
        "criteria (FAIL) or ended before it could be judged (INCOMPLETE), 1 the record could "
        "not be written, 2 bad usage, bad criteria or a log that "
        "is missing, unreadable, not the panel's or without a test.");
    // parse(), unlike process(), does not act on --help itself, so the option is kept and tested
    // below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption out("out",
                                 "Folder of the record (default: <log name>-report beside the "
                                 "log; needed for a pipe or standard input).",
                                 "DIR");
    const QCommandLineOption stage(
        "stage",
        QString("The test's stage, %1 (default: inferred from the log).").arg(stageChoices()),
        "STAGE");
    const QCommandLineOption criteria("criteria", "The criteria file.", "FILE");
    const QCommandLineOption printCriteria("print-criteria",
                                           "Print the built-in criteria as a criteria file.");
    const QCommandLineOption unit(
        "unit",
        "The board under test, named on every page (default: the serial of the board's FRU).",
        "TEXT");
    const QCommandLineOption operatorName(
        "operator", "Who ran the test (default: the log file's owner).", "TEXT");
    const QCommandLineOption fixture("fixture", "The fixture's name (default: the host name).",
                                     "TEXT");
    const QCommandLineOption collect(
        "collect", "Write one CSV row per test of the records under the folders given (each "
                   "test's summary.json) to standard output, instead of making a record.");
    parser.addOptions({out, stage, criteria, printCriteria, unit, operatorName, fixture, collect});
    parser.addPositionalArgument("LOG", "The panel's log, as kept with QT_MESSAGE_PATTERN.");

    // The log is read before any window system is touched, so that bad input gets exactly one
    // line on standard error.
    if (!parser.parse(arguments)) {
        printLine(stderr, parser.errorText());
        return badInput;
    }
    if (parser.isSet(help)) {
        // The help text takes the program's name from an application object, and a
        // QCoreApplication supplies it without a window system. showHelp ends the process, so the
        // code below does not run after it.
        QCoreApplication helpApp(argc, argv);
        parser.showHelp(0);
    }
    // This and --collect are handled before the count of logs is checked, since neither takes
    // exactly one log.
    if (parser.isSet(printCriteria)) {
        print(stdout, criteriaFileText());
        return 0;
    }
    if (parser.isSet(collect)) {
        const CollectResult collected = collectRecords(parser.positionalArguments());
        if (!collected.error.isEmpty() || parser.positionalArguments().isEmpty()) {
            // The collector's own error goes first; the fixed text is for the case that no folder
            // was given and it reported nothing.
            printLine(stderr, collected.error.isEmpty() ? QStringLiteral("--collect: give the "
                                                                         "records' folders")
                                                        : collected.error);
            return badInput;
        }
        std::fwrite(collected.csv.constData(), 1, size_t(collected.csv.size()), stdout);
        // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Both
        // the flush and the stream's error flag are checked before 0 is returned.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : writeFailed;
    }
    const QStringList logs = parser.positionalArguments();
    if (logs.size() != 1) {
        printLine(stderr, "give exactly one log (see --help)");
        return badInput;
    }
    // 0 stands for "not given" and makes readLog infer the stage of each test.
    int givenStage = 0;
    if (parser.isSet(stage)) {
        // Text that is not a number becomes 0 and is looked up like any other value; a value
        // without a row in the stage table is refused.
        givenStage = parser.value(stage).toInt();
        if (rowOfStage(givenStage) < 0) {
            printLine(
                stderr,
                QString("--stage %1: the stage is %2").arg(parser.value(stage), stageChoices()));
            return badInput;
        }
    }

    // A criteria file named on the command line is the sole one tried; the search through the
    // usual places happens without the option. Either way bad criteria end the run before the log
    // is opened.
    const CriteriaResult limits =
        parser.isSet(criteria) ? readCriteria(parser.value(criteria)) : findCriteria();
    if (!limits.error.isEmpty()) {
        printLine(stderr, limits.error);
        return badInput;
    }

    LogInput input;
    if (!input.openLog(logs.first())) {
        printLine(stderr, input.error());
        return badInput;
    }
    // A pipe has no folder to put the record beside, and is read only once.
    if (input.isPipe() && !parser.isSet(out)) {
        printLine(stderr, QString("%1: a pipe or standard input; give the record's folder with "
                                  "--out")
                              .arg(logs.first()));
        return badInput;
    }
    const LogReadResult log = readLog(input, logs.first(), givenStage);
    if (!log.error.isEmpty()) {
        printLine(stderr, log.error);
        return badInput;
    }

    // Starting the window system looks into the session's runtime folder, and Qt warns on
    // standard error when there is none (a cron job, a login by ssh): then it gets one of its
    // own for the run.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The pointer is declared outside this block and before app, so the folder is removed
        // after the application object is gone. If it cannot be created, the variable stays unset
        // and the run goes on.
        runtimeDir = std::make_unique<QTemporaryDir>();
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    // This has to come before the QApplication, which chooses its platform plugin while it is
    // constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const Provenance provenance = makeProvenance(log.source, limits.source);
    RecordIdentity identity;
    identity.unit = parser.value(unit);
    // The option wins, then the owner of the log, then the user running the program. An option
    // given with an empty text still counts as given.
    identity.operatorName = parser.isSet(operatorName)   ? parser.value(operatorName)
                            : log.source.owner.isEmpty() ? currentUser()
                                                         : log.source.owner;
    identity.fixture = parser.isSet(fixture) ? parser.value(fixture) : QSysInfo::machineHostName();
    RecordFolder record(parser.isSet(out) ? parser.value(out) : defaultOutput(logs.first()));
    if (!record.begin()) {
        printLine(stderr, record.error());
        return writeFailed;
    }
    QStringList written;
    QStringList failedTests;
    QStringList incompleteTests;
    QString summaries;
    for (const TestRecord &test : log.tests) {
        // A single test writes straight into the record's folder. With several, the prefix is
        // "test-2/" for test 2, and its slash turns prefix plus file name into a path in that
        // subfolder.
        const QString prefix =
            log.tests.size() == 1 ? QString() : QString("test-%1/").arg(test.number);
        const Criteria criteria = limits.criteriaFor(test.stage);
        // The order matters: the figures are needed for the verdict, and both are needed for the
        // tables, so the last two members start empty and are filled in below.
        JudgedTest judged{test, summariseRegulation(test, criteria), {}, {}};
        judged.verdict = judgeTest(test, judged.figures, criteria);
        judged.tables = summaryTables(test, judged.figures, &judged.verdict);
        // Each test gets its own copy, so that its record has an id of its own while the log and
        // criteria details are shared.
        Provenance testProvenance = provenance;
        testProvenance.recordId = newRecordId();
        RecordIdentity testIdentity = identity;
        if (!parser.isSet(unit))
            testIdentity.unit = boardUnit(test.board);
        // Recorded next to the unit, so that a unit typed by the operator can be told from one
        // taken from the board.
        testIdentity.unitGiven = parser.isSet(unit);
        const QVector<QStringList> facts = provenanceFacts(test, testProvenance, testIdentity);
        summaries += summaryText(test, judged.tables, facts);
        const QByteArray json = summaryJson(test, judged.figures, judged.verdict, criteria,
                                            testProvenance, testIdentity);
        const PageFacts page{log.source.name, testIdentity.unit, identity.operatorName, facts};
        // A failure leaves before commit, so one test that cannot be written stops the records of
        // all tests in this log.
        const QString failure = writeRecord(judged, json, page, record, prefix);
        if (!failure.isEmpty()) {
            printLine(stderr, failure);
            return writeFailed;
        }
        // cleanPath removes the slash that the prefix leaves at the end, as in "test-2/".
        written << QDir::cleanPath(record.finalPath(prefix));
        // The reason for an incomplete test loses its last character and its capitals to fit
        // inside the brackets, so it must not be empty.
        if (judged.verdict.outcome == Outcome::Fail)
            failedTests
                << QString("test %1 (%2)").arg(test.number).arg(judged.verdict.failed().join(", "));
        else if (judged.verdict.outcome == Outcome::Incomplete)
            incompleteTests << QString("test %1 (%2)")
                                   .arg(test.number)
                                   .arg(judged.verdict.incompleteWhy.chopped(1).toLower());
    }
    // The earlier record goes only once the whole new one is written; nothing is said of the
    // tests before their record is in place.
    if (!record.commit()) {
        printLine(stderr, record.error());
        return writeFailed;
    }
    print(stdout, summaries);
    for (const QString &folder : written)
        print(stdout, QString("\nRecord: %1\n").arg(folder));
    const auto testsText = [](int n) {
        return n == 1 ? QStringLiteral("1 test") : QString("%1 tests").arg(n);
    };
    // With one failure among three tests this reads "FAIL: 1 test of 3 failed the criteria: test 2
    // (…)". The free text is filled in last, so a percent sign in it is not taken for a
    // placeholder.
    if (!failedTests.isEmpty())
        print(stdout, QString("\nFAIL: %1 of %2 failed the criteria: %3\n")
                          .arg(testsText(failedTests.size()))
                          .arg(log.tests.size())
                          .arg(failedTests.join("; ")));
    if (!incompleteTests.isEmpty())
        print(stdout, QString("\nINCOMPLETE: %1 of %2 ended before %3 could be judged: %4\n")
                          .arg(testsText(incompleteTests.size()))
                          .arg(log.tests.size())
                          .arg(incompleteTests.size() == 1 ? "it" : "they")
                          .arg(incompleteTests.join("; ")));
    // Both lists are printed before this return, so a log with failed and incomplete tests reports
    // both under the one exit status.
    if (!failedTests.isEmpty() || !incompleteTests.isEmpty())
        return testFailed;
    print(stdout, QString("\nPASS: %1 met the criteria\n")
                      .arg(log.tests.size() == 1 ? QStringLiteral("the test")
                                                 : QString("all %1 tests").arg(log.tests.size())));
    return 0;
}
