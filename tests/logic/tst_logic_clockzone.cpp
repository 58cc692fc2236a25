/*
 * Checks the log line that states the clock's zone, through both overloads of
 * logformat::clockZoneLine. One takes a moment and finds offset and name from the process's time
 * zone, which the test switches through TZ. The other is given the offset in seconds and the name,
 * so its formatting is tested without a zone database.
 */
#include "logformat.h"

#include <QTest>
#include <ctime>

namespace {

// The change holds for the whole process. tzset() makes the C library read TZ again; without it a
// conversion could still use the zone of the row before.
void setZone(const QByteArray &tz)
{
    qputenv("TZ", tz);
    tzset();
}

} // namespace

class ClockZoneTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { qunsetenv("TZ"); }
    void systemZone_data();
    void systemZone();
    void offsets_data();
    void offsets();
};

void ClockZoneTest::systemZone_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("line");

    // The moments are fixed in UTC, so they stay the same whatever zone a row sets later. January
    // and July lie on either side of New York's change of clocks.
    const QDateTime winter(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2027, 7, 2), QTime(12, 0), Qt::UTC);
    QTest::newRow("UTC") << QByteArray("UTC") << winter << "clock zone: +00:00 UTC";
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << winter
                              << "clock zone: +08:00 Asia/Shanghai";
    QTest::newRow("Shanghai in July")
        << QByteArray("Asia/Shanghai") << summer << "clock zone: +08:00 Asia/Shanghai";
    QTest::newRow("New York out of DST")
        << QByteArray("America/New_York") << winter << "clock zone: -05:00 America/New_York";
    QTest::newRow("New York in DST")
        << QByteArray("America/New_York") << summer << "clock zone: -04:00 America/New_York";
    // The hour the clocks go forward: 2027-03-14 02:00 local is 07:00 UTC.
    QTest::newRow("New York a minute before DST")
        << QByteArray("America/New_York") << QDateTime(QDate(2027, 3, 14), QTime(6, 59), Qt::UTC)
        << "clock zone: -05:00 America/New_York";
    // 06:59 UTC is still 01:59 at -05:00; one minute later the local clock shows 03:00 at -04:00.
    QTest::newRow("New York as DST begins")
        << QByteArray("America/New_York") << QDateTime(QDate(2027, 3, 14), QTime(7, 0), Qt::UTC)
        << "clock zone: -04:00 America/New_York";
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << winter
                             << "clock zone: +05:30 Asia/Kolkata";
    QTest::newRow("St John's") << QByteArray("America/St_Johns") << winter
                               << "clock zone: -03:30 America/St_Johns";
}

void ClockZoneTest::systemZone()
{
    QFETCH(QByteArray, tz);
    QFETCH(QDateTime, at);
    QFETCH(QString, line);
    setZone(tz);
    QCOMPARE(logformat::clockZoneLine(at), line);
}

void ClockZoneTest::offsets_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("east") << 8 * 3600 << QByteArray("Asia/Shanghai")
                          << "clock zone: +08:00 Asia/Shanghai";
    // The offset is -12600 s. The sign belongs to hours and minutes together: rounding down to
    // hours would give -4 and 30 minutes over instead of -03:30.
    QTest::newRow("west, half hour") << -(3 * 3600 + 1800) << QByteArray("America/St_Johns")
                                     << "clock zone: -03:30 America/St_Johns";
    QTest::newRow("Chatham") << 12 * 3600 + 45 * 60 << QByteArray("Pacific/Chatham")
                             << "clock zone: +12:45 Pacific/Chatham";
    // A zero offset takes the plus sign, and an empty name is written as "unknown".
    QTest::newRow("no name") << 0 << QByteArray() << "clock zone: +00:00 unknown";
    // Etc names carry the reverse sign by convention, so "GMT+12" beside -12:00 is right and the
    // name passes unchanged.
    QTest::newRow("far west") << -12 * 3600 << QByteArray("Etc/GMT+12")
                              << "clock zone: -12:00 Etc/GMT+12";
}

void ClockZoneTest::offsets()
{
    QFETCH(int, seconds);
    QFETCH(QByteArray, name);
    QFETCH(QString, line);
    QCOMPARE(logformat::clockZoneLine(seconds, name), line);
}

QTEST_APPLESS_MAIN(ClockZoneTest)
#include "tst_logic_clockzone.moc"
