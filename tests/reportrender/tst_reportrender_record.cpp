// The page a signer reads, as the tool writes it from a log: page 1 of report.pdf opens with
// the verdict, every page names the record's id that summary.json holds, and a test closed in
// its pre-heat is one page without the channels' page.

#include "handlog.h"
#include "pdftext.h"
#include "reportrun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 70 °C test: its pre-heat, then `readings` readings every half second with the six
// controlled channels at `control` and the other 18 at `rest`, then the panel's close.
QStringList regulatedTest(int readings, const QString &control, const QString &rest)
{
    QStringList lines{"@0 fixturepanel 1.1", "@0.1 bmc串口打开成功", "@0.1 cpld串口打开成功",
                      "@0.2 开始测试 70"};
    double t = 0.4;
    for (int tick = 1; tick <= 5; ++tick, t += 1)
        lines << QString("@%1 a = %2").arg(t).arg(tick) << "0"
              << QString("@%1 sensor温度:%2").arg(t + 0.1).arg(64 + tick);
    for (int i = 0; i < readings; ++i, t += 0.5)
        lines << QString("@%1 ").arg(t) + tempsLine(control, rest) << "1"
              << "duty = 50 fanDuty = 40";
    return lines << QString("@%1 closing during a test: heaters off, fans 100").arg(t);
}

// Closed after a few ticks of its pre-heat.
QStringList preheatOnly()
{
    QStringList lines{"@0 fixturepanel 1.1", "@0.1 bmc串口打开成功", "@0.1 cpld串口打开成功",
                      "@0.2 开始测试 70"};
    double t = 0.4;
    for (int tick = 1; tick <= 20; ++tick, t += 1)
        lines << QString("@%1 a = %2").arg(t).arg(tick) << "0"
              << QString("@%1 sensor温度:%2").arg(t + 0.1).arg(40 + tick);
    return lines << QString("@%1 closing during a test: heaters off, fans 100").arg(t);
}

QStringList textLines(const QString &page)
{
    QStringList lines;
    for (const QString &line : page.split('\n'))
        if (!oneBlankApart(line).trimmed().isEmpty())
            lines << oneBlankApart(line).trimmed();
    return lines;
}

} // namespace

class ReportRecordPage : public QObject
{
    Q_OBJECT

private slots:
    void verdictFirstAndRecordIdOnEveryPage_data();
    void verdictFirstAndRecordIdOnEveryPage();
};

void ReportRecordPage::verdictFirstAndRecordIdOnEveryPage_data()
{
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<bool>("onePage");

    QTest::newRow("PASS") << regulatedTest(200, "70", "70") << "PASS" << false;
    QTest::newRow("FAIL") << regulatedTest(200, "70", "95") << "FAIL" << false;
    QTest::newRow("INCOMPLETE: closed in its pre-heat") << preheatOnly() << "INCOMPLETE" << true;
}

void ReportRecordPage::verdictFirstAndRecordIdOnEveryPage()
{
    QFETCH(QStringList, log);
    QFETCH(QString, verdict);
    QFETCH(bool, onePage);

    QTemporaryDir dir;
    const QString logPath = dir.filePath("2026-12-20.log");
    QFile file(logPath);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(handLog(log, Stamps::WallAndBoot)) > 0);
    file.close();
    const Run run = report({"--out", dir.filePath("record"), "--unit", "board 17", logPath});
    QVERIFY2(run.exitCode == (verdict == "PASS" ? 0 : 3), qPrintable(run.out + run.err));

    QFile json(dir.filePath("record/summary.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(json.readAll()).object();
    QCOMPARE(summary.value("verdict").toString(), verdict);
    const QString id = summary.value("record_id").toString();
    QVERIFY(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$").match(id).hasMatch());

    const PdfReadBack pdf = readPdf(dir.filePath("record/report.pdf"));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
    const QStringList first = textLines(pages.value(0));
    QVERIFY2(first.size() > 2 && first[0].startsWith("Test 1 of 2026-12-20.log"),
             qPrintable(pages.value(0)));
    QCOMPARE(first[1], verdict);
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY2(textLines(pages[i]).contains(
                     QString("Record %1 page %2 of %3").arg(id).arg(i + 1).arg(pages.size())),
                 qPrintable(pages[i]));
    if (onePage) {
        QCOMPARE(pages.size(), 1);
        // The pre-heat's chart only: no page of channels without a value.
        QCOMPARE(pdf.images.size(), 1);
        QVERIFY(pdf.text.contains("The test ended in the pre-heat"));
    } else {
        QVERIFY(pages.size() >= 3);
        QCOMPARE(pdf.images.size(), 2);
        QVERIFY(textLines(pages[0]).contains("Tested by Reviewed by Date"));
    }
}

QTEST_MAIN(ReportRecordPage)
#include "tst_reportrender_record.moc"
