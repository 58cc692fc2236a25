#include "chartgraph.h"

namespace {

class PiecewiseStrokedGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
            return;
        applyDefaultAntialiasingHint(painter);
        // Each piece starts where the one before it ends.
        constexpr int piece = 32;
        for (int start = 0; start + 1 < lines.size(); start += piece)
            drawPolyline(painter, lines.mid(start, piece + 1));
    }
};

} // namespace

QCPGraph *addChartGraph(QCPAxisRect *rect, const QPen &pen, const QVector<QCPGraphData> &points)
{
    // The plot takes the graph on construction and owns it.
    auto *graph =
        new PiecewiseStrokedGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setPen(pen);
    graph->data()->set(points, true);
    return graph;
}
