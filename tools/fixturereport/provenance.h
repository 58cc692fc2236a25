#pragma once

#include "logreader.h"
#include "testrecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Who and what a record is of: the board under test, who ran it and on which fixture.
struct RecordIdentity
{
    QString unit; // given, else the board's serial from its FRU; empty when neither
    bool unitGiven = false;
    QString operatorName; // the log file's owner unless given
    QString fixture;      // the host name unless given
};

// What ties a record to the bytes it came from and the tool that made it.
struct Provenance
{
    LogSource log;
    QString toolVersion;
    QDateTime made; // local time
    QString criteriaSource;
    // The record's own id, a UUID ("1b4e28ba-2fa1-11d2-883f-0016d3cca427"), on every page and
    // in summary.json; one for each test's record.
    QString recordId;
};

Provenance makeProvenance(const LogSource &log, const QString &criteriaSource);
// The unit a board names itself by: its serial number; empty when its FRU gave none.
QString boardUnit(const BoardIdentity &board);
// A new random UUID for a record.
QString newRecordId();

// The moment the record was made, ISO 8601 with its offset and the time zone's name:
// "2026-12-20T19:40:00+01:00 (Europe/Berlin)".
QString madeText(const QDateTime &made);
// The same without the name, as a standard ISO 8601 parser reads it:
// "2026-12-20T19:40:00+01:00".
QString isoMadeText(const QDateTime &made);
// This machine's time zone's name: "Europe/Berlin".
QString madeZone();
QString sha256Text(const Provenance &p);

// The facts a page of the record names, as label and value: unit, operator, fixture, the log's
// hash and the test's place in it, the tool and when the record was made.
QVector<QStringList> provenanceFacts(const TestRecord &test, const Provenance &p,
                                     const RecordIdentity &identity);
