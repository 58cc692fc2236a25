#include "logreader.h"

#include "linesource.h"
#include "logline.h"
#include "recordbuilder.h"

#include <QFile>
#include <QFileInfo>

LogReadResult readLog(const QString &path, int stage)
{
    LogReadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QString("%1: no such file").arg(path);
        return result;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = QString("%1: cannot be read (%2)")
                           .arg(path, info.isDir() ? "a folder" : file.errorString());
        return result;
    }

    RecordBuilder builder(info.absoluteFilePath(), stage);
    LineSource lines(file);
    const char *data;
    int size;
    // A last line without a line end is one the panel was still writing: it is left out.
    while (lines.next(data, size) && !lines.lastLineUnterminated())
        builder.add(parseLogLine(data, size), isUtf8(data, size), lines.lineNumber());
    if (lines.readFailed()) {
        result.error = QString("%1: cannot be read (%2)").arg(path, file.errorString());
        return result;
    }
    if (builder.panelLines() == 0) {
        result.error =
            QString("%1: not a log of the panel (no line of the panel's in it)").arg(path);
        return result;
    }
    result.tests = builder.finish(lines.lastLineUnterminated());
    if (result.tests.isEmpty())
        result.error =
            QString("%1: no test in it (no start request, pre-heat tick or reading)").arg(path);
    return result;
}
