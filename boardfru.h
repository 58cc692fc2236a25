#pragma once

#include <QByteArray>
#include <QString>

// The board under test as the BMC's FRU names it. ipmitool prints a FRU as lines of
// " Name : value"; the board's own fields name it, the product's stand in where a board's are
// missing. The values are the console's text, so they are made fit for one log line.
namespace boardfru {

// What the panel types to read the FRU, with the carriage return that ends the line.
inline constexpr char command[] = "ipmitool fru print 0\r";
// How long the console may take to print the FRU before the polls go on without it.
inline constexpr int replyLimitMs = 10000;

// The "board FRU: " line for the text a FRU print showed, terminal sequences removed:
// "serial S; part P; product N", a missing field as "-", or "none (no board serial in the FRU)"
// when it names no serial.
QString lineOfReply(const QByteArray &text);
// "board FRU: none (why)".
QString noneLine(const QString &why);
// Why there is none when the console printed nothing up to its prompt in replyLimitMs.
QString noReplyReason();

} // namespace boardfru
