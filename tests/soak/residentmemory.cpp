/*
 * Reads the process's resident size from Linux's /proc and tracks its peak from a warm-up
 * baseline.
 */
#include "residentmemory.h"

#include <QFile>
#include <QList>
#include <unistd.h>

namespace ResidentMemory {

long kib()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts pages: 500 pages of 4096 bytes give 500 * 4 = 2000 KiB.
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

void Watch::sample()
{
    // Samples before the warm-up are ignored, so start-up growth does not count.
    if (isWarm())
        m_peak = qMax(m_peak, kib());
}

QString Watch::report(const QString &what) const
{
    return QString("%1: resident %2 KiB after warm-up, peak %3 KiB, growth %4 KiB%5")
        .arg(what)
        .arg(m_warm)
        .arg(m_peak)
        .arg(growth())
        .arg(meaningful ? "" : " (sanitizer build: not judged)");
}

} // namespace ResidentMemory
