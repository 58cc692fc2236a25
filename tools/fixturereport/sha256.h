#pragma once

#include <QByteArray>
#include <QIODevice>
#include <memory>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL's libcrypto: several times faster than Qt's own, which the record
// would otherwise spend most of a second on for a day's log and its readings.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, qint64 size);
    // False when the device cannot be read to its end.
    bool add(QIODevice &device);
    // The digest of what was added so far; adding may go on after it.
    QByteArray result() const;

private:
    evp_md_ctx_st *m_context;
};
