#pragma once

#include <QGraphicsView>
#include <QPixmap>

// A view of maps that can hand out the colour-scale picture of what it shows.
class ImageGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ImageGraphicsView(QWidget *parent = nullptr);
    ~ImageGraphicsView() override;

    virtual QPixmap scalePixmap() = 0;
};
