#include "clickframe.h"

ClickFrame::ClickFrame(QWidget *parent) : QFrame(parent) {}

void ClickFrame::mousePressEvent(QMouseEvent *event)
{
    // Any button counts; the click is reported before the base class sees the press.
    emit clicked();
    QWidget::mousePressEvent(event);
}
