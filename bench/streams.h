#pragma once

#include <QByteArray>
#include <QVector>

// The byte streams the parse figures are measured on.
namespace BenchStreams {

// Good temperature frames back to back.
QByteArray cleanCpld(int bytes);
// Uniformly random bytes.
QByteArray garbage(int bytes);
// Sync pairs followed by wrong command bytes, and whole frames with bad CRCs.
QByteArray adversarialCpld(int bytes);
// Console replies with their prompts, each with 24 channel readings; one reply per entry.
QVector<QByteArray> bmcReplies(int count);
// A console that never shows a root prompt: boot messages, a login prompt, a user shell
// whose prompt holds "root@" but never "#".
QByteArray silentConsole(int bytes);

// Views of consecutive reads of `size` bytes into stream, which must outlive them.
QVector<QByteArray> reads(const QByteArray &stream, int size);
int totalSize(const QVector<QByteArray> &reads);

} // namespace BenchStreams
