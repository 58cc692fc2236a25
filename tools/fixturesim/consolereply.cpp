/*
 * Builds the byte strings that a simulated BMC shell writes, from prompts and command answers to
 * login texts and kernel lines. The functions keep nothing that changes between calls; the console
 * side joins the pieces and times them. A poll answer takes two steps: encodeChannelBytes turns
 * temperatures into byte pairs, then formatRawResponse lays those out as hex text.
 */
#include "consolereply.h"

#include <cmath>

namespace console {

const char kPrompt[] = "root@bmc:~# ";
const char kPollCommand[] = "ipmitool raw 0x36 0x6c 0xdf 0xdd 0x00 0x03";

namespace {

constexpr int kBytesPerLine = 16;
// Whole degrees stop at 254 so that no reading can put FF, the mark of a missing channel, in the
// first byte of its pair.
constexpr int kHighestReading = 254;
constexpr char kMissing = static_cast<char>(0xFF);

} // namespace

QByteArray encodeChannelBytes(const QVector<double> &celsius)
{
    QByteArray bytes;
    for (const double value : celsius) {
        // NaN is caught first because every comparison below is false for it, and it would come
        // out as 0.0. A missing channel still takes two bytes, which keeps channel n at offset 2n.
        if (std::isnan(value)) {
            bytes.append(kMissing).append('\0');
            continue;
        }
        int whole = 0;
        int tenths = 0;
        if (value >= kHighestReading + 1) {
            whole = kHighestReading;
            tenths = 9;
        } else if (value > 0.0) {
            whole = static_cast<int>(std::floor(value));
            // Tenths are cut, not rounded: 25.75 gives 25 and 7.
            tenths = qBound(0, static_cast<int>((value - whole) * 10.0), 9);
        }
        bytes.append(static_cast<char>(whole)).append(static_cast<char>(tenths));
    }
    return bytes;
}

QByteArray formatRawResponse(const QByteArray &bytes)
{
    QByteArray text;
    for (int i = 0; i < bytes.size(); ++i) {
        text.append(' ').append(bytes.mid(i, 1).toHex());
        // Closes full lines and a short last one alike, so 48 bytes give three line ends and empty
        // input gives empty text.
        if ((i + 1) % kBytesPerLine == 0 || i + 1 == bytes.size())
            text.append("\r\n");
    }
    return text;
}

const char kFruCommand[] = "ipmitool fru print 0";
const char kBoardSerial[] = "SIM0000001";

QByteArray fruPrint(const QByteArray &boardSerial)
{
    QByteArray text = "FRU Device Description : Builtin FRU Device (ID 0)\r\n"
                      " Chassis Type          : Rack Mount Chassis\r\n"
                      " Board Mfg Date        : Mon Jan  4 08:00:00 2027\r\n"
                      " Board Mfg             : Fixture Simulator\r\n"
                      " Board Product         : FS-MEM24\r\n";
    if (!boardSerial.isEmpty())
        text += " Board Serial          : " + boardSerial + "\r\n";
    text += " Board Part Number     : FS-MEM24-01\r\n"
            " Product Manufacturer  : Fixture Simulator\r\n"
            " Product Name          : fixturesim\r\n"
            "\r\n";
    return text;
}

QByteArray commandNotFound(const QString &commandLine)
{
    // Arguments are dropped: "foo -x" is answered with "-sh: foo: not found".
    const QString command = commandLine.simplified().section(QLatin1Char(' '), 0, 0);
    return "-sh: " + command.toLatin1() + ": not found\r\n";
}

QByteArray escapedPrompt(const QByteArray &prompt)
{
    const QByteArray pasteOn = "\x1b[?2004h";
    if (prompt == kPrompt)
        return pasteOn + "\x1b]0;root@bmc: ~\x07\x1b[01;31mroot@\x1b[00mbmc:~# ";
    return pasteOn + prompt;
}

const char kAutoLogout[] = "timed out waiting for input: auto-logout";
const char kLoginPrompt[] = "bmc login: ";
const char kPasswordPrompt[] = "Password: ";
const char kLoginIncorrect[] = "Login incorrect";
const char kLineRead[] = "\x1b[?2004l\r";

QByteArray kernelMessage(qint64 sinceBootMs, int index)
{
    static const char *const messages[] = {
        "usb 1-1: new high-speed USB device number 2 using ehci-platform",
        "ftgmac100 1e660000.ethernet eth0: Link is Up - 100Mbps/Full - flow control off",
        "aspeed-i2c-bus 1e78a100.i2c-bus: i2c bus 3 timeout",
        "watchdog: watchdog0: pretimeout event, 60 seconds left",
    };
    constexpr int count = sizeof(messages) / sizeof(messages[0]);
    // The remainder is scaled to microseconds and zero-padded: 12345 ms reads "[   12.345000]",
    // and 7 ms ends in ".007000".
    return QStringLiteral("[%1.%2] %3\r\n")
        .arg(sinceBootMs / 1000, 5)
        .arg((sinceBootMs % 1000) * 1000, 6, 10, QLatin1Char('0'))
        .arg(QLatin1String(messages[index % count]))
        .toLatin1();
}

const QStringList &noiseLines()
{
    static const QStringList lines{
        QStringLiteral("ipmi: msg lost"),      QStringLiteral("sol: link up"),
        QStringLiteral("sol: port muxing ok"), QStringLiteral("ipmi: spurious irq"),
        QStringLiteral("kvm: host unplug"),    QStringLiteral("ntp: poll skip"),
    };
    return lines;
}

} // namespace console
