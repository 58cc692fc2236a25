#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

class SerialWorker;

// One fuzz input run against a fresh, started worker. The first byte of every input is a
// control byte: bits 0-1 choose the start request (0: the 40 °C stage, 1: the 70 °C stage,
// 2: none, 3: an index that is no stage), bits 2-7 the size of one read (0: all at once).
// While the run lives, every log line the worker writes is checked against what its parse
// steps promise; a broken promise aborts, so the fuzzer reports the input.
class FuzzRun
{
public:
    FuzzRun(const uint8_t *data, size_t size);
    ~FuzzRun();
    FuzzRun(const FuzzRun &) = delete;
    FuzzRun &operator=(const FuzzRun &) = delete;

    // The input after its control byte.
    const uint8_t *body() const { return m_body; }
    size_t bodySize() const { return m_bodySize; }
    // Feeds bytes to a link in reads of the chosen size.
    void feedCpld(const uint8_t *data, size_t size);
    void feedBmc(const uint8_t *data, size_t size);

private:
    template <typename Parse> void feed(const uint8_t *data, size_t size, Parse parse);

    std::unique_ptr<SerialWorker> m_worker;
    const uint8_t *m_body = nullptr;
    size_t m_bodySize = 0;
    int m_stage = -1;
    size_t m_readSize = 0;
    QByteArray m_bmcStream; // every byte fed to the BMC link
};
