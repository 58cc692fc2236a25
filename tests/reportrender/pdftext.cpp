/*
 * Runs poppler's command-line tools as child processes and hands back what they print. Every call
 * goes through one helper that returns false and fills the caller's error string. The read-back
 * chains three tools and stops at the first failure, and a page image takes a detour through a PNG
 * file written beside the PDF.
 */
#include "pdftext.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

bool run(const QString &program, const QStringList &arguments, QString *output, QString *error)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *error = program + " is missing (package poppler-utils; scripts/deps installs it)";
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    // One branch covers a tool that could not start, ran past 60 seconds, crashed or returned a
    // non-zero code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + " failed: " + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

} // namespace

PdfReadBack readPdf(const QString &path)
{
    PdfReadBack result;
    QString info;
    QString images;
    if (!run("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"}, &result.text, &result.error) ||
        !run("pdfinfo", {path}, &info, &result.error) ||
        !run("pdfimages", {"-list", path}, &images, &result.error))
        return result;
    result.info = info.split('\n', Qt::SkipEmptyParts);
    result.images = images.split('\n', Qt::SkipEmptyParts).mid(2);
    return result;
}

QImage pdfPageImage(const QString &path, int page, int dpi, QString *error)
{
    QString png;
    // With -singlefile, pdftoppm adds only ".png" to this prefix and no page number, which makes
    // the name loaded below predictable.
    const QString prefix = path + QString(".page%1").arg(page);
    if (!run("pdftoppm",
             {"-png", "-singlefile", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
              QString::number(page), path, prefix},
             &png, error))
        return QImage();
    return QImage(prefix + ".png");
}

QString oneBlankApart(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("[ \\t]+"));
    QString result = text;
    return result.replace(space, QStringLiteral(" "));
}
