/*
 * Builds the provenance of a test record and words it as text. makeProvenance stamps the log
 * source with version, time, criteria source and a fresh id; provenanceFacts later turns that, the
 * test and the identity into label and value rows. The small text functions do the wording for
 * those rows and keep no state. Values that were not given or not recorded are spelled out with
 * the reason, so a reader can tell a gap from an omission.
 */
#include "provenance.h"

#include "durationtext.h"

#include <QTimeZone>
#include <QUuid>

Provenance makeProvenance(const LogSource &log, const QString &criteriaSource)
{
    // The values follow the order of the struct's fields. The last two are both strings, so
    // swapping them would still compile. Every call draws a new id, so call this once for each
    // record.
    return Provenance{log, QStringLiteral(FIXTUREPANEL_VERSION), QDateTime::currentDateTime(),
                      criteriaSource, newRecordId()};
}

QString boardUnit(const BoardIdentity &board)
{
    // A serial of "-" counts as no serial, like a board that was not recorded or gave none.
    return board.recorded && !board.none && board.serial != QLatin1String("-") ? board.serial
                                                                               : QString();
}

namespace {

QString unitText(const TestRecord &test, const RecordIdentity &identity)
{
    const BoardIdentity &b = test.board;
    // Checked first: a given unit wins over the board, even when it was given empty.
    if (identity.unitGiven)
        return identity.unit.isEmpty() ? QStringLiteral("– (given empty)") : identity.unit;
    if (!b.recorded)
        return QStringLiteral("– (not given; the log names no board)");
    if (b.none)
        return QString("– (not given; the board's FRU gave none: %1)").arg(b.why);
    if (identity.unit.isEmpty())
        return QString("– (the board's FRU has no serial; part %1; product %2)")
            .arg(b.part, b.product);
    // One arg() call fills all three places at once, so a "%2" inside a serial is not taken for a
    // marker.
    return QString("%1 (the board's FRU; part %2; product %3)")
        .arg(identity.unit, b.part, b.product);
}

QString zoneText(const ClockZone &zone)
{
    if (zone.recorded)
        return QString("%1 %2 (the panel's)").arg(offsetText(zone.offsetS), zone.name);
    return QString("not recorded in the log; assumed %1 %2 (this machine's)")
        .arg(offsetText(zone.offsetS), zone.name);
}

} // namespace

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString isoMadeText(const QDateTime &made)
{
    // Qt writes "Z" for UTC, which older parsers refuse; the offset is always written out.
    return made.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + offsetText(made.offsetFromUtc());
}

QString madeZone()
{
    // The name is that of the machine's zone, not of `made`, so it matches the offset only for a
    // local time.
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString madeText(const QDateTime &made)
{
    return QString("%1 (%2)").arg(isoMadeText(made), madeZone());
}

QString sha256Text(const Provenance &p)
{
    return QString::fromLatin1(p.log.sha256.toHex());
}

QVector<QStringList> provenanceFacts(const TestRecord &test, const Provenance &p,
                                     const RecordIdentity &identity)
{
    QVector<QStringList> facts;
    facts << QStringList{"Record id", p.recordId} << QStringList{"Unit", unitText(test, identity)}
          << QStringList{"Operator", identity.operatorName}
          << QStringList{"Fixture", identity.fixture};
    // The end byte is exclusive: bytes 100 up to 250 are 150 bytes.
    facts << QStringList{"Log's SHA-256",
                         QString("%1 (%2 bytes%3)")
                             .arg(sha256Text(p))
                             .arg(p.log.bytes)
                             .arg(p.log.compressed ? QStringLiteral(", gzip, as read") : QString())}
          << QStringList{"Test's lines",
                         QString("%1 to %2; bytes %3 up to %4 (not included) of the log%5")
                             .arg(test.span.firstLine)
                             .arg(test.span.lastLine)
                             .arg(test.span.firstByte)
                             .arg(test.span.endByte)
                             .arg(p.log.compressed ? QStringLiteral(" once inflated") : QString())}
          << QStringList{"Clock zone", zoneText(test.zone)}
          << QStringList{"Criteria", p.criteriaSource}
          << QStringList{"Made",
                         QString("%1 by fixturereport %2").arg(madeText(p.made), p.toolVersion)};
    return facts;
}
