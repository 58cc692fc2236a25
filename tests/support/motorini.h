#pragma once

#include <QByteArray>
#include <QString>

// The lift's position file beside the test executable, handled as raw text so that a test
// sees exactly what the program reads and writes.
namespace motorini {

QString path();
void remove();
void writeText(const QByteArray &text);
// A null QByteArray when the file does not exist.
QByteArray readText();

} // namespace motorini
