#include "faultbanner.h"

#include <QTextLayout>
#include <algorithm>

namespace {

// A fault that stops the heating in red, a condition the test goes on through in amber;
// between the faults a darker edge, so that a wrapped line reads as one.
struct LineColours
{
    QColor background;
    QColor separator;
    QColor text;
};
const LineColours stopColours{QColor(176, 0, 32), QColor(110, 0, 20), Qt::white};
const LineColours noticeColours{QColor(255, 191, 0), QColor(190, 130, 0), Qt::black};

const LineColours &coloursOf(FaultSeverity severity)
{
    return severity == FaultSeverity::Stop ? stopColours : noticeColours;
}
constexpr int padding = 4;
// Enough for what to do on a narrow window; a console's long last line ends in an ellipsis.
constexpr int rowsAtMost = 3;

// The text broken into rows of the given width, between words where it can.
QStringList rowsOf(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList rows;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        if (rows.size() == rowsAtMost - 1) {
            rows << QFontMetrics(font).elidedText(text.mid(row.textStart()), Qt::ElideRight, width);
            break;
        }
        rows << text.mid(row.textStart(), row.textLength()).trimmed();
    }
    layout.endLayout();
    return rows;
}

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
        const FaultSeverity severity = faultSeverity(fault);
        if (shown->text == text && shown->severity == severity)
            return false;
        shown->text = text;
        shown->severity = severity;
    } else {
        const int rank = faultRank(fault.kind);
        auto below = std::find_if(m_lines.begin(), m_lines.end(),
                                  [rank](const Line &line) { return faultRank(line.kind) > rank; });
        m_lines.insert(below, Line{fault.kind, faultSeverity(fault), faultLine(fault, m_buttons)});
    }
    setVisible(!m_lines.isEmpty());
    return true;
}

void FaultBanner::redraw()
{
    layer()->replot();
}

QList<FaultSeverity> FaultBanner::severities() const
{
    QList<FaultSeverity> severities;
    for (const Line &line : m_lines)
        severities << line.severity;
    return severities;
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
    const int rowHeight = QFontMetrics(font).height();

    painter->setFont(font);
    const int textWidth = area.width() - 4 * padding;
    int top = area.top();
    for (const Line &line : m_lines) {
        const QStringList rows = rowsOf(line.text, font, textWidth);
        const QRect strip(area.left(), top, area.width(), rows.size() * rowHeight + 2 * padding);
        const LineColours &colours = coloursOf(line.severity);
        painter->fillRect(strip, colours.background);
        painter->fillRect(QRect(strip.left(), strip.bottom(), strip.width(), 1), colours.separator);
        painter->setPen(colours.text);
        for (int i = 0; i < rows.size(); ++i)
            painter->drawText(QRect(strip.left() + 2 * padding, top + padding + i * rowHeight,
                                    textWidth, rowHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
        top = strip.bottom() + 1;
    }
}
