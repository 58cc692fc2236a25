#pragma once

#include <QByteArray>
#include <QStringList>

// A panel log written by hand, one message a line. "@S message" puts the line S seconds after
// 2026-12-20 09:00:00.000 and later lines keep that time; stamped false writes the bare
// messages, as a panel run without QT_MESSAGE_PATTERN does. "hex" stands for the 70 hex
// digits of a temperature frame.
QByteArray handLog(const QStringList &lines, bool stamped = true);

// A "temps" line: the six controlled channels at control, the other 18 at rest; "nan" in
// either gives every channel of that group no value.
QString tempsLine(const QString &control, const QString &rest = "50");
