#pragma once

#include <QByteArray>
#include <QString>

// The lift's position file beside the test executable: gone before and after its owner's life,
// so that no earlier run decides where the lift starts. The static functions handle it as raw
// text, so that a test sees exactly what the program reads and writes.
class MotorIniFile
{
public:
    MotorIniFile();
    ~MotorIniFile();
    MotorIniFile(const MotorIniFile &) = delete;
    MotorIniFile &operator=(const MotorIniFile &) = delete;

    static QString path();
    static void remove();
    static bool writeText(const QByteArray &text);
    // A null QByteArray when the file does not exist.
    static QByteArray readText();
    // The file's text as the program writes it for a position.
    static QByteArray textOf(int position);

    bool setPosition(int position);
    // The position as the program reads it back; -1 without one.
    int position() const;
};
