#include "faultbanner.h"

#include <algorithm>

namespace {

const QColor background(176, 0, 32);
const QColor textColour(Qt::white);
constexpr int padding = 4;

} // namespace

// On the overlay layer: above the curves and the axes, and a layer of its own buffer, so that
// a fault raised or cleared redraws the banner without the curves.
FaultBanner::FaultBanner(QCustomPlot *plot, const ConnectButtons &buttons)
    : QCPLayerable(plot, QStringLiteral("overlay")), m_buttons(buttons)
{
    setVisible(false);
}

bool FaultBanner::setFault(const FixtureFault &fault)
{
    auto shown = std::find_if(m_lines.begin(), m_lines.end(),
                              [&fault](const Line &line) { return line.kind == fault.kind; });
    if (!fault.raised) {
        if (shown == m_lines.end())
            return false;
        m_lines.erase(shown);
    } else if (shown != m_lines.end()) {
        const QString text = faultLine(fault, m_buttons);
        if (shown->text == text)
            return false;
        shown->text = text;
    } else {
        const int rank = faultRank(fault.kind);
        auto below = std::find_if(m_lines.begin(), m_lines.end(),
                                  [rank](const Line &line) { return faultRank(line.kind) > rank; });
        m_lines.insert(below, Line{fault.kind, faultLine(fault, m_buttons)});
    }
    setVisible(!m_lines.isEmpty());
    return true;
}

void FaultBanner::redraw()
{
    layer()->replot();
}

QStringList FaultBanner::lines() const
{
    QStringList texts;
    for (const Line &line : m_lines)
        texts << line.text;
    return texts;
}

// Unsmoothed, the strip's edges fall on whole pixels: the chart's smoothing shifts by half.
void FaultBanner::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    painter->setAntialiasing(false);
}

void FaultBanner::draw(QCPPainter *painter)
{
    const QRect area = mParentPlot->axisRect()->rect();
    QFont font = mParentPlot->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + 2 * padding;

    painter->setFont(font);
    painter->setPen(textColour);
    QRect row(area.left(), area.top(), area.width(), lineHeight);
    for (const Line &line : m_lines) {
        painter->fillRect(row, background);
        const QRect text = row.adjusted(2 * padding, 0, -2 * padding, 0);
        // A long console line ends in an ellipsis rather than running off the strip.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line.text, Qt::ElideRight, text.width()));
        row.translate(0, lineHeight);
    }
}
