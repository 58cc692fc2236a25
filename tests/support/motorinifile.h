#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

// The lift's position file beside the test executable: gone before and after its owner's life,
// so that no earlier run decides where the lift starts.
class MotorIniFile
{
public:
    MotorIniFile() { QFile::remove(path()); }
    ~MotorIniFile() { QFile::remove(path()); }
    MotorIniFile(const MotorIniFile &) = delete;
    MotorIniFile &operator=(const MotorIniFile &) = delete;

    static QString path() { return QCoreApplication::applicationDirPath() + "/motor.ini"; }

    bool setPosition(int position)
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write("[Motor]\nPosition=" + QByteArray::number(position) + "\n") > 0;
    }

    int position() const
    {
        return QSettings(path(), QSettings::IniFormat).value("Motor/Position", -1).toInt();
    }
};
