#pragma once

#include <QtTest>
#include <qcustomplot.h>

// Lets QCOMPARE show an axis range that differs.
namespace QTest {
template <> inline char *toString(const QCPRange &range)
{
    return qstrdup(qPrintable(QString("%1 .. %2").arg(range.lower).arg(range.upper)));
}
} // namespace QTest
