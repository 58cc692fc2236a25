#pragma once

#include <QCoreApplication>
#include <QFile>

// The lift starts at 0 in every soak, and no soak leaves its position file behind.
struct SoakPositionFile
{
    SoakPositionFile() { remove(); }
    ~SoakPositionFile() { remove(); }
    static void remove() { QFile::remove(QCoreApplication::applicationDirPath() + "/motor.ini"); }
};
