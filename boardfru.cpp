#include "boardfru.h"

#include "logtexts.h"

#include <QList>

namespace boardfru {

namespace {

// Each field of the line, and the field that stands in for it.
struct Field
{
    const char *board;
    const char *product;
};

constexpr Field serialField{"Board Serial", "Product Serial"};
constexpr Field partField{"Board Part Number", "Product Part Number"};
constexpr Field productField{"Board Product", "Product Name"};
constexpr char missing[] = "-";

// A value goes between the line's "; " separators: control characters are dropped and its
// own ";" become ",".
QString fitForLine(const QByteArray &value)
{
    QByteArray kept;
    kept.reserve(value.size());
    for (const char c : value) {
        const auto u = uchar(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        kept += c == ';' ? ',' : c;
    }
    return QString::fromUtf8(kept).trimmed();
}

// The value of the first line " name : value" with a value, or an empty text.
QString valueOf(const QList<QByteArray> &lines, const char *name)
{
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != name)
            continue;
        const QString value = fitForLine(line.mid(colon + 1));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString fieldOf(const QList<QByteArray> &lines, const Field &field)
{
    const QString board = valueOf(lines, field.board);
    return board.isEmpty() ? valueOf(lines, field.product) : board;
}

} // namespace

QString lineOfReply(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    const QString serial = fieldOf(lines, serialField);
    if (serial.isEmpty())
        return noneLine(QStringLiteral("no board serial in the FRU"));
    const QString part = fieldOf(lines, partField);
    const QString product = fieldOf(lines, productField);
    return QString(logtext::boardFru) + "serial " + serial + "; part " +
           (part.isEmpty() ? missing : part) + "; product " +
           (product.isEmpty() ? missing : product);
}

QString noneLine(const QString &why)
{
    return QString(logtext::boardFru) + logtext::boardFruNone + why + ")";
}

QString noReplyReason()
{
    return QStringLiteral("no FRU reply in %1 s").arg(replyLimitMs / 1000);
}

} // namespace boardfru
