/*
 * Keeps motor.ini in the application's directory absent when an object is made and again when it
 * goes, and in between writes and reads it as raw bytes or as a position. setPosition() builds its
 * text with textOf() and stores it with writeText(), while position() parses the file through
 * QSettings.
 */
#include "motorinifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

MotorIniFile::MotorIniFile()
{
    remove();
}

MotorIniFile::~MotorIniFile()
{
    remove();
}

QString MotorIniFile::path()
{
    return QCoreApplication::applicationDirPath() + "/motor.ini";
}

void MotorIniFile::remove()
{
    QFile::remove(path());
}

bool MotorIniFile::writeText(const QByteArray &text)
{
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A failed write gives -1 and a partial one a smaller count, so both return false; an empty
    // text compares 0 with 0 and succeeds.
    return file.write(text) == text.size();
}

QByteArray MotorIniFile::readText()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = file.readAll();
    // An existing empty file must not read as "missing".
    return text.isNull() ? QByteArray("") : text;
}

QByteArray MotorIniFile::textOf(int position)
{
    return "[Motor]\nPosition=" + QByteArray::number(position) + "\n";
}

bool MotorIniFile::setPosition(int position)
{
    return writeText(textOf(position));
}

int MotorIniFile::position() const
{
    // The -1 stands in only for a missing key; a value that is not a number converts to 0.
    return QSettings(path(), QSettings::IniFormat).value("Motor/Position", -1).toInt();
}
