// fixturereport: turns a log of the panel into a record of each test in it: readings.csv,
// chart.png, channels.png and report.pdf, and prints the summary.
#include "channelcharts.h"
#include "chartimage.h"
#include "csvwriter.h"
#include "logreader.h"
#include "pdfreport.h"
#include "recordfolder.h"
#include "summary.h"
#include "summarytext.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Bad input and bad usage.
constexpr int badInput = 2;
// The record could not be written.
constexpr int writeFailed = 1;

// The summary's units and the panel's texts are UTF-8, as the log is, whatever the locale.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

void printLine(FILE *stream, const QString &text)
{
    print(stream, "fixturereport: " + text + '\n');
}

QString defaultOutput(const QString &logPath)
{
    const QFileInfo log(logPath);
    return log.absoluteDir().filePath(log.completeBaseName() + "-report");
}

// Made in memory and written in one checked write: a write cut short by a full disk reports
// no error of its own.
bool writeImage(const QImage &image, const QString &path)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG"))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png.data()) == png.size() && file.commit();
}

// The files of one test, staged in the record's folder; an empty string when all went well,
// else what failed, named by the file's final path.
QString writeRecord(const TestRecord &test, const QVector<SummaryTable> &tables,
                    RecordFolder &record, const QString &prefix)
{
    const auto failed = [&](const char *name) {
        return QString("%1: cannot be written").arg(record.finalPath(prefix + name));
    };
    const QString csv = record.stagedPath(prefix + "readings.csv");
    if (csv.isEmpty())
        return record.error();
    if (!writeReadingsCsv(test, csv))
        return failed("readings.csv");
    const QImage chart = renderChart(test);
    if (!writeImage(chart, record.stagedPath(prefix + "chart.png")))
        return failed("chart.png");
    const QImage channels = renderChannelCharts(test);
    if (!writeImage(channels, record.stagedPath(prefix + "channels.png")))
        return failed("channels.png");
    if (!writePdfReport(test, tables, chart, channels, record.stagedPath(prefix + "report.pdf")))
        return failed("report.pdf");
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Turns a log of fixturepanel into a record of each test in it: readings.csv (every "
        "reading), chart.png (the whole test), channels.png (each channel on its own) and "
        "report.pdf (the summary and both charts), and prints the summary.\n"
        "A log of one test gets one folder; a log of several tests (several runs appended to "
        "one file) gets a folder test-1, test-2, ... in it for each test.\n"
        "Exit status: 0 done, 1 the record could not be written, 2 bad usage or a log that "
        "is missing, unreadable, not the panel's or without a test.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption out(
        "out", "Folder of the record (default: <log name>-report beside the log).", "DIR");
    const QCommandLineOption stage(
        "stage", "The test's stage, 40 or 70 (default: inferred from the log).", "STAGE");
    parser.addOption(out);
    parser.addOption(stage);
    parser.addPositionalArgument("LOG", "The panel's log, as kept with QT_MESSAGE_PATTERN.");

    // The log is read before any window system is touched, so that bad input gets exactly one
    // line on standard error.
    if (!parser.parse(arguments)) {
        printLine(stderr, parser.errorText());
        return badInput;
    }
    if (parser.isSet(help)) {
        QCoreApplication helpApp(argc, argv);
        parser.showHelp(0);
    }
    const QStringList logs = parser.positionalArguments();
    if (logs.size() != 1) {
        printLine(stderr, "give exactly one log (see --help)");
        return badInput;
    }
    int givenStage = 0;
    if (parser.isSet(stage)) {
        givenStage = parser.value(stage).toInt();
        if (givenStage != 40 && givenStage != 70) {
            printLine(stderr,
                      QString("--stage %1: the stage is 40 or 70").arg(parser.value(stage)));
            return badInput;
        }
    }

    const LogReadResult log = readLog(logs.first(), givenStage);
    if (!log.error.isEmpty()) {
        printLine(stderr, log.error);
        return badInput;
    }

    // Starting the window system looks into the session's runtime folder, and Qt warns on
    // standard error when there is none (a cron job, a login by ssh): then it gets one of its
    // own for the run.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir = std::make_unique<QTemporaryDir>();
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    RecordFolder record(parser.isSet(out) ? parser.value(out) : defaultOutput(logs.first()));
    if (!record.begin()) {
        printLine(stderr, record.error());
        return writeFailed;
    }
    QStringList written;
    for (const TestRecord &test : log.tests) {
        const QString prefix =
            log.tests.size() == 1 ? QString() : QString("test-%1/").arg(test.number);
        const QVector<SummaryTable> tables = summaryTables(test, summariseRegulation(test));
        print(stdout, summaryText(test, tables));
        const QString failure = writeRecord(test, tables, record, prefix);
        if (!failure.isEmpty()) {
            printLine(stderr, failure);
            return writeFailed;
        }
        written << QDir::cleanPath(record.finalPath(prefix));
    }
    // The earlier record goes only once the whole new one is written.
    if (!record.commit()) {
        printLine(stderr, record.error());
        return writeFailed;
    }
    for (const QString &folder : written)
        print(stdout, QString("\nRecord: %1\n").arg(folder));
    return 0;
}
