#pragma once

#include <QApplication>
#include <QFile>

// What main does before it builds the window: the embedded style sheet for the whole
// application. False when the executable carries no style sheet.
inline bool applyEmbeddedStyleSheet()
{
    QFile file(":/resources/style.qss");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
