/*
 * Feeds bytes into one OpenSSL digest context, which the object owns from construction to
 * destruction.
 */
#include "sha256.h"

#include <openssl/evp.h>

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(const char *data, qint64 size)
{
    EVP_DigestUpdate(m_context, data, size_t(size));
}

bool Sha256::add(QIODevice &device)
{
    char buffer[1 << 16];
    qint64 got;
    while ((got = device.read(buffer, sizeof buffer)) > 0)
        add(buffer, got);
    // read() gives 0 at the end and -1 on an error.
    return got == 0;
}

QByteArray Sha256::result() const
{
    // Finalising ends a context, so a copy is finalised and m_context can take more data.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX_copy_ex(copy, m_context);
    EVP_DigestFinal_ex(copy, digest, &size);
    EVP_MD_CTX_free(copy);
    return QByteArray(reinterpret_cast<const char *>(digest), int(size));
}
