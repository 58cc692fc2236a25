/*
 * Reads a panel log from start to end and returns its tests together with where they came from, or
 * one error text. LineSource draws lines from the LogInput, parseLogLine interprets each, and
 * RecordBuilder gathers them into tests that are collected once the input is done.
 */
#include "logreader.h"

#include "linesource.h"
#include "loginput.h"
#include "logline.h"
#include "recordbuilder.h"

#include <QFileInfo>

namespace {

bool isStandardInput(const QString &path)
{
    return path == QLatin1String("-");
}

const QString standardInput = QStringLiteral("standard input");

} // namespace

LogReadResult readLog(const QString &path, int stage)
{
    LogInput input;
    if (!input.openLog(path)) {
        LogReadResult result;
        result.error = input.error();
        return result;
    }
    return readLog(input, path, stage);
}

// The input must be open already and is read forward once, so it cannot serve a second call.
LogReadResult readLog(LogInput &input, const QString &path, int stage)
{
    LogReadResult result;
    RecordBuilder builder(
        isStandardInput(path) ? standardInput : QFileInfo(path).absoluteFilePath(), stage);
    LineSource lines(input);
    const char *data;
    int size;
    // A last line without a line end is one the panel was still writing: it is left out.
    while (lines.next(data, size) && !lines.lastLineUnterminated())
        builder.add(parseLogLine(data, size), isUtf8(data, size), lines.lineNumber(),
                    lines.lineStart(), lines.lineEnd());
    // Checked before anything is taken from the builder, so that a log that broke off midway
    // yields an error and no tests.
    if (lines.readFailed() || !input.error().isEmpty()) {
        result.error = input.error().isEmpty()
                           ? QString("%1: cannot be read (%2)").arg(path, input.errorString())
                           : input.error();
        return result;
    }
    // Filled only after the loop, because the hash and the byte count cover just what has been
    // read by then.
    result.source = LogSource{path,
                              isStandardInput(path) ? standardInput : QFileInfo(path).fileName(),
                              input.sha256(),
                              input.bytesRead(),
                              input.isCompressed(),
                              input.isPipe(),
                              input.ownerName()};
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
