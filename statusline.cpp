#include "statusline.h"

#include "controltemperature.h"

#include <limits>

namespace {

// Light enough to read the curves through, dark text on it.
const QColor background(255, 255, 255, 215);
const QColor edge(170, 170, 170);
const QColor textColour(30, 30, 30);
constexpr int padding = 3;
// A little smaller than the axes' labels: a whole line fits the default window.
constexpr double fontScale = 0.85;

} // namespace

// On the overlay layer with the fault banner: above the curves, and redrawn without them.
StatusLine::StatusLine(QCustomPlot *plot, Clock clock)
    : QCPLayerable(plot, QStringLiteral("overlay")), m_clock(std::move(clock)),
      m_controlTemperature(std::numeric_limits<double>::quiet_NaN())
{}

void StatusLine::setStatus(const FixtureStatus &status)
{
    const qint64 now = m_clock();
    if (status.starts != m_status.starts) {
        // A new test: its own clock, and no regulation or reading of it yet.
        m_times = StatusTimes{now, -1, -1};
        m_controlTemperature = std::numeric_limits<double>::quiet_NaN();
    }
    if (status.phase == FixtureStatus::Regulation && m_times.regulationMs < 0)
        m_times.regulationMs = now;
    m_status = status;
}

void StatusLine::readingArrived(const QVector<double> &values)
{
    m_times.lastReadingMs = m_clock();
    if (values.size() >= 6)
        m_controlTemperature = controlTemperature(values);
}

QString StatusLine::text() const
{
    return statusText(m_status, m_times, m_controlTemperature, m_clock());
}

QFont StatusLine::font() const
{
    QFont font = mParentPlot->font();
    font.setPointSizeF(font.pointSizeF() * fontScale);
    return font;
}

int StatusLine::height() const
{
    return QFontMetrics(font()).height() + 2 * padding;
}

QRect StatusLine::strip() const
{
    const QRect area = mParentPlot->axisRect()->rect();
    return QRect(area.left(), area.bottom() - height() + 1, area.width(), height());
}

void StatusLine::redraw()
{
    layer()->replot();
}

// Unsmoothed, the strip's edges fall on whole pixels.
void StatusLine::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    painter->setAntialiasing(false);
}

void StatusLine::draw(QCPPainter *painter)
{
    const QFont font = this->font();
    const QRect strip = this->strip();
    painter->fillRect(strip, background);
    painter->fillRect(QRect(strip.left(), strip.top(), strip.width(), 1), edge);
    painter->setFont(font);
    painter->setPen(textColour);
    const QRect textArea = strip.adjusted(2 * padding, 0, -2 * padding, 0);
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text(), Qt::ElideRight, textArea.width()));
}
