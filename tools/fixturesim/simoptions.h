#pragma once

#include "consolereply.h"
#include "plantfaults.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

struct SimOptions
{
    QString linkDirectory;
    double ambient = 25.0;
    double start = 25.0;
    QSet<int> absentChannels;
    double timeScale = 1.0;
    quint32 seed = 1;
    // 0 matches the panel's own count when it has no saved position yet, so
    // both sides agree where the lift is out of the box.
    int liftPosition = 0;
    bool garbage = false;
    double badCrcRate = 0.0;
    bool split = false;
    bool noise = false;
    int lateMs = 0;
    bool escapeCodes = false;
    bool echo = false;
    bool kernelMessages = false;
    int slowMs = 0;
    QByteArray prompt = console::kPrompt;
    // The board serial of the FRU the console prints; empty: a FRU without one.
    QByteArray boardSerial = console::kBoardSerial;
    double logoutAfterSeconds = 0.0; // plant seconds; 0: the shell stays
    double stallAfterSeconds = 0.0;  // plant seconds; 0: the console keeps answering
    double durationSeconds = 0.0;    // 0: run until a signal
    PlantFaults faults;
    bool quiet = false;
    bool verbose = false;
};

struct SimOptionsResult
{
    SimOptions options;
    QString error;     // set when the command line is unusable
    QString earlyExit; // help or version text to print instead of running
};

// The default link folder is $XDG_RUNTIME_DIR/fixturesim, or /tmp/fixturesim-<uid> without
// XDG_RUNTIME_DIR.
SimOptionsResult parseSimOptions(const QStringList &arguments);
