/*
 * Checks the text of the simulated shell by calling the console functions directly, without a
 * console around them. A temperature goes from double to a byte pair and from there to a line of
 * hex text; the tests check both steps and decode the text back to the same bytes. The not-found
 * reply and the noise lines are checked on their own.
 */
#include "consolereply.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>

class TestConsoleReply : public QObject
{
    Q_OBJECT

private slots:
    void channelBytes_data();
    void channelBytes();
    void rawResponseLayout();
    void rawResponseDecodesBack();
    void commandNotFound_data();
    void commandNotFound();
    void noiseLinesHoldNoHexDigit();
};

void TestConsoleReply::channelBytes_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QByteArray>("pair");

    QTest::newRow("regulated") << 70.37 << QByteArray::fromHex("4603");
    QTest::newRow("whole") << 25.0 << QByteArray::fromHex("1900");
    QTest::newRow("no reading") << double(NAN) << QByteArray::fromHex("ff00");
    QTest::newRow("below zero") << -4.2 << QByteArray::fromHex("0000");
    QTest::newRow("highest reading") << 254.99 << QByteArray::fromHex("fe09");
    // 300.0 is held at fe 09, that is 254.9, because ff in the first byte marks a channel without
    // a reading.
    QTest::newRow("never reads as missing") << 300.0 << QByteArray::fromHex("fe09");
}

void TestConsoleReply::channelBytes()
{
    QFETCH(double, celsius);
    QFETCH(QByteArray, pair);

    QVector<double> temps(24, 30.0);
    temps[5] = celsius;
    const QByteArray bytes = console::encodeChannelBytes(temps);
    QCOMPARE(bytes.size(), 48);
    // Channel 5 sits at bytes 10 and 11. Channel 4 in front of it must keep its 30.0, which is 1e
    // 00, so a shifted pair shows.
    QCOMPARE(bytes.mid(10, 2), pair);
    QCOMPARE(bytes.mid(8, 2), QByteArray::fromHex("1e00"));
}

void TestConsoleReply::rawResponseLayout()
{
    QByteArray bytes;
    for (int i = 0; i < 48; ++i)
        bytes.append(char(i * 5));
    const QByteArray text = console::formatRawResponse(bytes);

    const QList<QByteArray> lines = text.split('\n');
    // 48 bytes at 16 a line give three lines; the line end after the third leaves an empty fourth
    // element.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression line(QStringLiteral("^( [0-9a-f]{2}){16}\r$"));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(line.match(QString::fromLatin1(lines.at(i))).hasMatch(), lines.at(i).constData());
    QVERIFY(text.startsWith(" 00 05 0a 0f"));
}

void TestConsoleReply::rawResponseDecodesBack()
{
    QByteArray bytes;
    // Runs from 255 down to 114, so most values have the top bit set, where a signed char could
    // print wrongly.
    for (int i = 0; i < 48; ++i)
        bytes.append(char(255 - i * 3));
    const QString text = QString::fromLatin1(console::formatRawResponse(bytes));
    const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s+")));
    QCOMPARE(QByteArray::fromHex(compact.toLatin1()), bytes);
}

void TestConsoleReply::commandNotFound_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("one word") << "ls" << QByteArray("-sh: ls: not found\r\n");
    QTest::newRow("first word only") << "  reboot now " << QByteArray("-sh: reboot: not found\r\n");
}

void TestConsoleReply::commandNotFound()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, reply);
    QCOMPARE(console::commandNotFound(line), reply);
}

void TestConsoleReply::noiseLinesHoldNoHexDigit()
{
    const QRegularExpression hexDigit(QStringLiteral("[0-9a-fA-F]"));
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!console::noiseLines().isEmpty());
    for (const QString &line : console::noiseLines()) {
        // fromHex skips what is not a hex digit, so a noise line without any adds no byte when it
        // lands in a dump.
        QVERIFY2(!line.contains(hexDigit), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('#')), qPrintable(line));
    }
}

QTEST_APPLESS_MAIN(TestConsoleReply)
#include "tst_consolereply.moc"
