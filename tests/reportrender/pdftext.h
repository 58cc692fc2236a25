#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// What poppler's tools read back from a PDF file (package poppler-utils).
struct PdfReadBack
{
    QString error; // empty when every tool ran
    // pdftotext -layout: the text of the pages, a table row on one line.
    QString text;
    // pdfinfo's lines, e.g. "Pages:           2".
    QStringList info;
    // pdfimages -list: one line per embedded image, below its two header lines.
    QStringList images;
};

PdfReadBack readPdf(const QString &path);

// One page of a PDF drawn by pdftoppm at `dpi`; a null image and `error` when it failed.
QImage pdfPageImage(const QString &path, int page, int dpi, QString *error);

// The text with every run of white space turned into one blank, so that table rows compare
// whatever the column widths came out as.
QString oneBlankApart(const QString &text);
