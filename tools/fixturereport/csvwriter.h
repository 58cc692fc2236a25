#pragma once

#include "testrecord.h"

#include <QString>

// readings.csv: a header row, then one row per reading in log order (RFC 4180: CR LF line
// ends, fields quoted where they need it). Columns reading, timestamp, time_s, the 24
// channels, heater_duty, fan_duty, lift_position; an empty field where the log gave no value.
// Written to a temporary file and renamed into place only when whole: false when any write
// failed, and then no file is left under the name.
bool writeReadingsCsv(const TestRecord &test, const QString &path);

// A field of a CSV row: quoted when it holds a comma, a double quote or a line break.
QByteArray csvField(const QString &text);
// A field of text that came from outside (a log, an option): as csvField, and never a formula
// for a spreadsheet: text that begins with = + - @, a tab or a carriage return gets a ' first.
QByteArray csvTextField(const QString &text);
