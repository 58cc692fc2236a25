#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Texts of the BMC's root shell as they appear on the serial console.
namespace console {

extern const char kPrompt[];
extern const char kPollCommand[];

// 24 channel temperatures (NaN for a channel without a reading) as the 48
// response bytes of the poll command: whole degrees 0..254 and tenths per
// channel, FF 00 for a missing one.
QByteArray encodeChannelBytes(const QVector<double> &celsius);

// The layout `ipmitool raw` prints: 16 bytes a line, each as a blank and two
// lower-case hex digits, lines ended by CR LF.
QByteArray formatRawResponse(const QByteArray &bytes);

// The command that prints the BMC's FRU, and what it prints: a server board's FRU in
// ipmitool's layout with the given board serial (the FRU has no serial when it is empty).
extern const char kFruCommand[];
extern const char kBoardSerial[];
QByteArray fruPrint(const QByteArray &boardSerial);

// The shell's answer to a command it does not have.
QByteArray commandNotFound(const QString &commandLine);

// Kernel-style console messages. None holds a hex digit, so a reply that has
// one of them in front still decodes to the same 48 bytes.
const QStringList &noiseLines();

// The prompt as bash on an xterm shows it: readline's bracketed paste switched on and, for the
// default prompt, a window title and a coloured "root@".
QByteArray escapedPrompt(const QByteArray &prompt);
// What readline prints as it hands a line to the shell: bracketed paste switched off.
extern const char kLineRead[];

// What bash prints as its idle timeout logs the session out, and what getty and login show
// from then on.
extern const char kAutoLogout[];
extern const char kLoginPrompt[];
extern const char kPasswordPrompt[];
extern const char kLoginIncorrect[];

// A kernel message as printk puts it on the console, with its timestamp, seconds since boot.
QByteArray kernelMessage(qint64 sinceBootMs, int index);

} // namespace console
