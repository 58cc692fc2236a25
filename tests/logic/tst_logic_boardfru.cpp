/*
 * Checks how boardfru::lineOfReply turns the raw reply to a FRU print command into one log line.
 * The rows pair a console reply with the line expected of it, and a single test function compares
 * the two, so a new case needs only a new row. The line names serial, part and product, or says
 * none when no serial is found.
 */
#include "boardfru.h"
#include "fruprint.h"

#include <QTest>

namespace {

const QByteArray productOnly = "FRU Device Description : Builtin FRU Device (ID 0)\r\n"
                               " Product Manufacturer  : Inspur\r\n"
                               " Product Name          : NF5280M6\r\n"
                               " Product Part Number   : YZMB-02148-101\r\n"
                               " Product Serial        : 221234567\r\n";

} // namespace

class BoardFruTest : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
};

void BoardFruTest::line_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");

    // The shell prompt left at the end of the reply must not end up in a field.
    QTest::newRow("board fields")
        << fruPrintWithSerial + "root@bmc:~# "
        << "board FRU: serial ZM18AS011234; part X11DPU-R; product X11DPU";
    QTest::newRow("product fields stand in")
        << productOnly << "board FRU: serial 221234567; part YZMB-02148-101; product NF5280M6";
    // The fallback goes field by field: the serial is the board's, the name the product's, and the
    // part, given by neither, shows as "-". Lines ending in a bare line feed are read too.
    QTest::newRow("a board serial with the product's other fields")
        << QByteArray(" Board Serial : B1\n Product Name : P\n")
        << "board FRU: serial B1; part -; product P";
    QTest::newRow("an empty board field gives way to the product's")
        << QByteArray(" Board Serial          : \r\n Product Serial : S7\r\n")
        << "board FRU: serial S7; part -; product -";
    QTest::newRow("a FRU without serials")
        << fruPrintWithoutSerial << "board FRU: none (no board serial in the FRU)";
    // The serial decides: without one the board product that was read is dropped as well.
    QTest::newRow("no serial") << QByteArray(
                                      "FRU Device Description : Builtin FRU Device (ID 0)\r\n"
                                      " Board Product : X11DPU\r\n")
                               << "board FRU: none (no board serial in the FRU)";
    QTest::newRow("no FRU device")
        << QByteArray("FRU Device Description : Builtin FRU Device (ID 0)\r\n"
                      " Device not present (Requested sensor, data, or record not found)\r\n")
        << "board FRU: none (no board serial in the FRU)";
    // This text has colons too, but what stands before them is no field name.
    QTest::newRow("command not found") << QByteArray("-sh: ipmitool: command not found\r\n")
                                       << "board FRU: none (no board serial in the FRU)";
    QTest::newRow("empty reply") << QByteArray() << "board FRU: none (no board serial in the FRU)";
    // A semicolon separates the fields of the line, so one inside a value becomes a comma, and
    // control characters are dropped. The literal is split before "C" because \x07C would be read
    // as one hex escape.
    QTest::newRow("semicolons and control characters in values")
        << QByteArray(" Board Serial : A;B\x01\x07"
                      "C\x7f\r\n Board Part Number : p;q\r\n"
                      " Board Product : \tName\x1f\r\n")
        << "board FRU: serial A,BC; part p,q; product Name";
    // Only the first colon divides name from value, so 12:34 stays whole.
    QTest::newRow("a colon in a value")
        << QByteArray(" Board Serial : 12:34\n") << "board FRU: serial 12:34; part -; product -";
    QTest::newRow("a name inside another is none of it")
        << QByteArray(" Board Serial Number Extra : X\n")
        << "board FRU: none (no board serial in the FRU)";
    QTest::newRow("UTF-8 values") << QByteArray(" Board Serial : 序列1\n Board Product : Ünit\n")
                                  << QString::fromUtf8(
                                         "board FRU: serial 序列1; part -; product Ünit");
}

void BoardFruTest::line()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    QCOMPARE(boardfru::lineOfReply(text), line);
}

QTEST_APPLESS_MAIN(BoardFruTest)
#include "tst_logic_boardfru.moc"
