/*
 * Feeds small INI files from a temporary folder to loadSafetyLimits and checks what it hands back:
 * the limits, the path of the file it took and the log lines. One helper writes the files and sets
 * their permissions, since these decide whether a file is read at all. Results are held against a
 * default-constructed SafetyLimits, so the struct's defaults, the default text and the expected
 * log line have to change together. In the log, complaints come first and one summary of the
 * limits in force comes last.
 */
#include "safetylimits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The limits file: every default written once and read back as it is, a bad value logged with
// its default kept, a file others could change refused, the first trusted file read.
class SafetyLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultsWithoutAFile();
    void defaultTextReadsBackAsTheDefaults();
    void valuesOfAFile();
    void badValuesKeepTheirDefault_data();
    void badValuesKeepTheirDefault();
    void fileOthersCanWriteIsRefused();
    void firstTrustedFileIsRead();

private:
    QString write(const QString &name, const QByteArray &text,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Exact comparison of the 13 limits, without tolerance. A limit added to the struct has to be
// added here too, or a wrong value for it passes unnoticed.
bool sameLimits(const SafetyLimits &a, const SafetyLimits &b)
{
    return a.maxTemperatureC == b.maxTemperatureC && a.minTemperatureC == b.minTemperatureC &&
           a.maxRateCPerS == b.maxRateCPerS && a.rateSlackC == b.rateSlackC &&
           a.hardDutyPercent == b.hardDutyPercent && a.gainMinC == b.gainMinC &&
           a.gainPeriodMs == b.gainPeriodMs && a.hysteresisC == b.hysteresisC &&
           a.hysteresisPeriodMs == b.hysteresisPeriodMs && a.preheatLimitMs == b.preheatLimitMs &&
           a.stalePeriodMs == b.stalePeriodMs && a.stuckPeriodMs == b.stuckPeriodMs &&
           a.stuckFollowC == b.stuckFollowC;
}

// The summary after its prefix, in UTF-8 for the degree signs. Periods are in seconds as in the
// file, while the struct holds milliseconds.
const char defaultsLine[] =
    "max-temperature 95 °C, min-temperature 10 °C, max-rate 5 °C/s, rate-slack 3 °C, hard-duty "
    "50 %, gain-min 2 °C, gain-period 60 s, hysteresis 8 °C, hysteresis-period 300 s, "
    "preheat-limit 1800 s, stale-period 30 s, stuck-period 60 s, stuck-follow 5 °C";

} // namespace

// Qt Test runs this before each test function and each data row, so a limits.ini from one row
// can't reach the next.
void SafetyLimitsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder, like the program's, is its owner's alone.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Returns the full path, or an empty string if the file can't be opened or is written short.
QString SafetyLimitsTest::write(const QString &name, const QByteArray &text,
                                QFile::Permissions permissions)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    file.close();
    // Set after writing, so the mode is the one asked for, whatever the umask gave the new file.
    QFile::setPermissions(path, permissions);
    return path;
}

void SafetyLimitsTest::defaultsWithoutAFile()
{
    const LoadedLimits loaded = loadSafetyLimits({m_dir->filePath("limits.ini")});
    QVERIFY(sameLimits(loaded.limits, SafetyLimits()));
    QVERIFY(loaded.path.isEmpty());
    // One line in all: a missing file is no complaint, and the summary says defaults where a path
    // would stand.
    QCOMPARE(loaded.logLines,
             QStringList{QString("safety limits (defaults): ") + QString::fromUtf8(defaultsLine)});
}

void SafetyLimitsTest::defaultTextReadsBackAsTheDefaults()
{
    const QString path = write("limits.ini", defaultLimitsText().toUtf8());
    QVERIFY(!path.isEmpty());
    const LoadedLimits loaded = loadSafetyLimits({path});
    QCOMPARE(loaded.path, path);
    QVERIFY(sameLimits(loaded.limits, SafetyLimits()));
    QCOMPARE(loaded.logLines, QStringList{QString("safety limits (%1): ").arg(path) +
                                          QString::fromUtf8(defaultsLine)});
    // Every key of the table is in the text, each once.
    for (const char *key :
         {"max-temperature=95", "min-temperature=10", "max-rate=5", "rate-slack=3", "hard-duty=50",
          "gain-min=2", "gain-period=60", "hysteresis=8", "hysteresis-period=300",
          "preheat-limit=1800", "stale-period=30", "stuck-period=60", "stuck-follow=5"})
        QCOMPARE(defaultLimitsText().count(QString("\n") + key + "\n"), 1);
}

void SafetyLimitsTest::valuesOfAFile()
{
    const QString path = write("limits.ini", "[Safety]\nmax-temperature=85\nmax-rate=25.5\n"
                                             "gain-period=45\npreheat-limit=600\n");
    const LoadedLimits loaded = loadSafetyLimits({path});
    QCOMPARE(loaded.limits.maxTemperatureC, 85.0);
    QCOMPARE(loaded.limits.maxRateCPerS, 25.5);
    // Seconds in the file, milliseconds in the struct: 45 becomes 45000.
    QCOMPARE(loaded.limits.gainPeriodMs, qint64(45000));
    QCOMPARE(loaded.limits.preheatLimitMs, qint64(600000));
    // A key the file leaves out keeps its default; the single log line shows that this is no
    // complaint either.
    QCOMPARE(loaded.limits.minTemperatureC, SafetyLimits().minTemperatureC);
    QCOMPARE(loaded.logLines.size(), 1);
    QVERIFY(loaded.logLines[0].contains("max-temperature 85 °C, "));
    QVERIFY(loaded.logLines[0].contains("max-rate 25.5 °C/s, "));
    QVERIFY(loaded.logLines[0].contains("gain-period 45 s, "));
}

// The lines column holds the complaints alone, in the order they are logged; the summary is
// checked apart.
void SafetyLimitsTest::badValuesKeepTheirDefault_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("not a number")
        << QByteArray("[Safety]\nmax-temperature=hot\n")
        << QStringList{"limits.ini: bad max-temperature \"hot\" (30 to 150 °C): default 95 stays"};
    QTest::newRow("out of range")
        << QByteArray("[Safety]\nmax-temperature=400\ngain-period=0\n")
        << QStringList{"limits.ini: bad max-temperature \"400\" (30 to 150 °C): default 95 stays",
                       "limits.ini: bad gain-period \"0\" (5 to 3600 s): default 60 stays"};
    // An empty value is bad, not 0: as 0 it would lie within -40 to 40 and pass.
    QTest::newRow("empty") << QByteArray("[Safety]\nmin-temperature=\n")
                           << QStringList{"limits.ini: bad min-temperature \"\" (-40 to 40 °C): "
                                          "default 10 stays"};
    QTest::newRow("unknown key") << QByteArray("[Safety]\nmax-temp=80\n")
                                 << QStringList{"limits.ini: unknown key Safety/max-temp ignored"};
    // Both values are within their own ranges (40 in -40 to 40, 35 in 30 to 150) but not in order,
    // so one line reports the pair and both go back to their defaults.
    QTest::newRow("minimum over the maximum")
        << QByteArray("[Safety]\nmin-temperature=40\nmax-temperature=35\n")
        << QStringList{"limits.ini: min-temperature 40 is not under max-temperature 35: defaults "
                       "10 and 95 stay"};
}

void SafetyLimitsTest::badValuesKeepTheirDefault()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    const LoadedLimits loaded = loadSafetyLimits({write("limits.ini", text)});
    QVERIFY(sameLimits(loaded.limits, SafetyLimits()));
    QCOMPARE(loaded.logLines.mid(0, loaded.logLines.size() - 1), lines);
    QVERIFY(loaded.logLines.last().startsWith("safety limits ("));
}

void SafetyLimitsTest::fileOthersCanWriteIsRefused()
{
    // Group write permission is enough for a refusal. The value 250 is out of range as well, so
    // the log must give the permissions as the reason.
    const QString path =
        write("limits.ini", "[Safety]\nmax-temperature=250\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    const LoadedLimits loaded = loadSafetyLimits({path});
    QCOMPARE(loaded.limits.maxTemperatureC, 95.0);
    QVERIFY(loaded.path.isEmpty());
    QCOMPARE(loaded.logLines.first(),
             QString("limits.ini: %1 not read: %1 can be written by others").arg(path));
    QVERIFY(loaded.logLines.last().startsWith("safety limits (defaults): "));
}

void SafetyLimitsTest::firstTrustedFileIsRead()
{
    // 140 is within the range, so this file is passed over for its permissions alone.
    const QString open = write("open.ini", "[Safety]\nmax-temperature=140\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    const QString first = write("first.ini", "[Safety]\nmax-temperature=90\n");
    const QString second = write("second.ini", "[Safety]\nmax-temperature=80\n");
    const LoadedLimits loaded =
        loadSafetyLimits({m_dir->filePath("missing.ini"), open, first, second});
    QCOMPARE(loaded.path, first);
    QCOMPARE(loaded.limits.maxTemperatureC, 90.0);
    // The refusal of open.ini and the summary: the missing file adds no line, nor does second.ini,
    // which comes after the file taken.
    QCOMPARE(loaded.logLines.size(), 2);
}

QTEST_APPLESS_MAIN(SafetyLimitsTest)
#include "tst_safety_limits.moc"
