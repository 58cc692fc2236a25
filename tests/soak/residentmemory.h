#pragma once

#include <QString>

// Resident memory of this process, and the soak's verdict on how it grew.
namespace ResidentMemory {

// Resident set size in KiB.
long kib();

// The sanitizers keep freed memory in quarantine and add shadow memory, so resident memory
// says nothing about the program under them.
constexpr bool meaningful =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

// Largest resident size seen after the warm-up.
class Watch
{
public:
    void warmedUp() { m_warm = m_peak = kib(); }
    void sample();
    bool isWarm() const { return m_warm > 0; }
    long warm() const { return m_warm; }
    long growth() const { return m_peak - m_warm; }
    QString report(const QString &what) const;

private:
    long m_warm = 0;
    long m_peak = 0;
};

} // namespace ResidentMemory
