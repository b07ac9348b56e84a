#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <QStyledItemDelegate>

// A gradient drawn as an image of its level count in pixels wide, height rows of the same colours.
QImage gradientImage(QCPColorGradient gradient, int height);

// Draws each row of a gradient list as a preview of its gradient, with the name on the highlighted row.
class GradientDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit GradientDelegate(QObject *parent = nullptr);
    ~GradientDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
