#pragma once

#include <QFrame>

// A legend swatch: a plain frame that reports every mouse press.
class ClickFrame : public QFrame
{
    Q_OBJECT
public:
    explicit ClickFrame(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
