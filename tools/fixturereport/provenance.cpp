#include "provenance.h"

#include <QTimeZone>
#include <QUuid>

Provenance makeProvenance(const LogSource &log, const QString &criteriaSource)
{
    return Provenance{log, QStringLiteral(FIXTUREPANEL_VERSION), QDateTime::currentDateTime(),
                      criteriaSource, newRecordId()};
}

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString madeText(const QDateTime &made)
{
    const QDateTime withOffset = made.toOffsetFromUtc(made.offsetFromUtc());
    return QString("%1 (%2)").arg(withOffset.toString(Qt::ISODate),
                                  QString::fromUtf8(QTimeZone::systemTimeZoneId()));
}

QString sha256Text(const Provenance &p)
{
    return QString::fromLatin1(p.log.sha256.toHex());
}

QVector<QStringList> provenanceFacts(const TestRecord &test, const Provenance &p,
                                     const RecordIdentity &identity)
{
    QVector<QStringList> facts;
    facts << QStringList{"Unit",
                         identity.unit.isEmpty() ? QStringLiteral("– (not given)") : identity.unit}
          << QStringList{"Operator", identity.operatorName}
          << QStringList{"Fixture", identity.fixture};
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
          << QStringList{"Criteria", p.criteriaSource}
          << QStringList{"Made",
                         QString("%1 by fixturereport %2").arg(madeText(p.made), p.toolVersion)};
    return facts;
}
