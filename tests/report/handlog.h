#pragma once

#include <QByteArray>
#include <QStringList>

// A panel log written by hand, one message a line. "@S message" puts the line S seconds after
// 2026-12-20 09:00:00.000 and later lines keep that time; a line "~D" alone sets the wall
// clock D seconds off from then on (a clock change: the boot clock runs on unchanged).
// Stamps::None writes the bare messages, as a panel run without QT_MESSAGE_PATTERN does;
// Stamps::WallAndBoot adds the boot clock as %{time boot} writes it, bootStart seconds at the
// log's start. "hex" stands for the 70 hex digits of a temperature frame, "<ff>" for the byte
// 0xFF (no UTF-8).
enum class Stamps { None, Wall, WallAndBoot };
QByteArray handLog(const QStringList &lines, Stamps stamps, double bootStart = 1000);
QByteArray handLog(const QStringList &lines, bool stamped = true);

// A "temps" line: the six controlled channels at control, the other 18 at rest; "nan" in
// either gives every channel of that group no value.
QString tempsLine(const QString &control, const QString &rest = "50");
