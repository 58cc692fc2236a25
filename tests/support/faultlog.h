#pragma once

#include "fixturefault.h"

#include <QList>
#include <QObject>
#include <initializer_list>

class SerialWorker;

// The faults a worker raises and clears, of the kinds a test is about: the worker also sends
// faults of its other parts (a link's open clears that link's faults, a silent board raises its
// own), which would otherwise make every count depend on the whole worker.
class FaultLog : public QObject
{
public:
    FaultLog(SerialWorker *worker, std::initializer_list<FixtureFault::Kind> kinds);

    int count() const { return m_faults.size(); }
    bool isEmpty() const { return m_faults.isEmpty(); }
    const FixtureFault &at(int i) const { return m_faults.at(i); }
    const FixtureFault &last() const { return m_faults.last(); }
    QList<FixtureFault>::const_iterator begin() const { return m_faults.begin(); }
    QList<FixtureFault>::const_iterator end() const { return m_faults.end(); }

private:
    QList<FixtureFault::Kind> m_kinds;
    QList<FixtureFault> m_faults;
};
