#pragma once

#include "channels.h"
#include "fixturefault.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class QDateTime;
class QSerialPort;

// The worker's log lines that carry figures or text from the links, put together from the
// texts of logtexts.h. The per-frame and per-reading lines are the hot ones: they are built by
// hand and handed to the log as one ready text, since formatting them costs more than parsing.
namespace logformat {

// The whole temperature frame in hex.
void logTemperatureFrame(const uint8_t *frame);
void logSensorTemperature(int temperature);
// The "temps" line: one channel after each blank, the whole degrees or "nan" for 0xFF.
void logReadings(const uint8_t (&intParts)[panelChannelCount]);

// The failure line, then which device and why: a missing device, say, an operator who is
// not in the group that may open serial ports, a port lock with its holder and what to do, or
// the other link's device. Then, if the link
// still has a port open (keptDevice), that it was kept. The same go to the window.
FixtureFault logOpenFailure(const char *line, const char *link, const QString &portname,
                            const QString &why, FixtureFault::Kind kind, const QString &keptDevice);

// What of a step did not reach the board and why; nothing when why is empty.
void logNotSent(const char *what, const QString &why);

// The line the console shows last (the one before, if the last is still empty), its control
// characters written out as \x1b and the like.
QString shownLastLine(const QByteArray &text);

// The "clock zone: " line, which tells in what zone the log's wall times were taken: the
// offset from UTC as ±HH:MM and the zone's IANA name, "unknown" when the system names none.
QString clockZoneLine(int offsetFromUtcSeconds, const QByteArray &zoneName);
// The line for the system's zone at the moment at.
QString clockZoneLine(const QDateTime &at);

} // namespace logformat
