#pragma once

#include <QMap>
#include <QString>
#include <QVector>

// What a test must meet to pass; the keys of the criteria file, with its defaults.
struct Criteria
{
    double band = 2;          // °C either side of the stage temperature
    double controlShare = 95; // % of regulation readings with the control temperature in the band
    double channelBand = 5;   // °C either side of the stage that each channel is held to
    double channelShare = 80; // % of them in its band required of every channel; 0: not judged
    double maxGap = 10;       // s, the longest pause allowed between two readings
    double maxAbove = 10;     // °C above the stage that no channel may reach at any reading
    double minDwell = 0;      // minutes of regulation required; 0: not judged
    double heatersOff = 0;    // heaters-off periods allowed
};

// One key of the criteria file: its name, where it goes, its range and what it means.
struct CriterionKey
{
    const char *name;
    double Criteria::*field;
    double min;
    double max;
    bool whole; // a whole number
    const char *meaning;
};

const QVector<CriterionKey> &criterionKeys();

struct CriteriaResult
{
    // The top level: the criteria of a stage without a section of its own.
    Criteria criteria;
    // A stage's own section ("[70]"), over the top level.
    QMap<int, Criteria> stages;
    // The criteria a test of the stage (40, 70; 0 unknown) is judged by.
    Criteria criteriaFor(int stage) const { return stages.value(stage, criteria); }
    // Where the criteria came from: the file's path, or "built-in" when no file was found.
    QString source;
    // "FILE:LINE: KEY: what is wrong", or "FILE: cannot be read (…)"; empty when they are good.
    QString error;
};

// The criteria in the file at path.
CriteriaResult readCriteria(const QString &path);
// The first file that exists of the user's (~/.config/fixturepanel/criteria.ini, or under
// XDG_CONFIG_HOME) and the system's (/etc/fixturepanel/criteria.ini); else the built-in ones.
CriteriaResult findCriteria();

// The criteria file with the built-in values, every key commented with its meaning: the file
// the package installs.
QString criteriaFileText();
// A limit as the file writes it: "2", "0.5".
QString criteriaNumber(double value);
