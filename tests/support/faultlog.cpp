/*
 * Records a worker's faults in order of arrival, passing over kinds the test did not name.
 */
#include "faultlog.h"

#include "serialworker.h"

FaultLog::FaultLog(SerialWorker *worker, std::initializer_list<FixtureFault::Kind> kinds)
    : m_kinds(kinds)
{
    connect(worker, &SerialWorker::signalFault, this, [this](const FixtureFault &fault) {
        if (m_kinds.contains(fault.kind))
            m_faults << fault;
    });
}
