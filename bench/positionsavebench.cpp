/*
 * Times repeated saves of a position to an ini file and reports median, p99 and maximum as one row
 * for information.
 */
#include "positionsavebench.h"

#include "regulatedlinks.h"
#include "resulttable.h"
#include "stats.h"

#include <QCoreApplication>
#include <QSettings>

namespace PositionSaveBench {

void save(ResultTable &table, bool quick)
{
    // The statements of the worker's position save, on the same file beside the executable.
    const QString path = QCoreApplication::applicationDirPath() + "/motor.ini";
    const int saves = quick ? 200 : 1000;
    QVector<double> ms;
    for (int i = 0; i < saves; ++i) {
        // The clock starts before QSettings is constructed, so each figure includes setting up the
        // object as well as the write.
        const qint64 start = Stats::nowNs();
        QSettings settings(path, QSettings::IniFormat);
        // Successive values always differ (9 is followed by 0), so each sync has a change to
        // write.
        settings.setValue("Motor/Position", i % 10);
        settings.sync();
        ms << (Stats::nowNs() - start) / 1e6;
    }
    // The last value saved is 9; left behind, it would be a later worker's starting position.
    removePositionFile();
    table.add(QString("For reference: one position save (QSettings setValue + sync of motor.ini), "
                      "%1 saves")
                  .arg(saves),
              QString("median %1 ms, p99 %2 ms, max %3 ms")
                  .arg(Stats::median(ms), 0, 'f', 3)
                  .arg(Stats::percentile(ms, 99), 0, 'f', 3)
                  .arg(Stats::maximum(ms), 0, 'f', 3),
              "", ResultTable::Info);
}

} // namespace PositionSaveBench
