#pragma once

#include "browser/colorstate.h"

#include <QWidget>

namespace Ui {
class ColorWidget;
}

// The colour options of the data table: mode, gradient and the two highlight switches, announced
// whole after every change.
class ColorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColorWidget(QWidget *parent = nullptr);
    ~ColorWidget() override;

signals:
    void colorChanged(ColorState state);

private:
    Ui::ColorWidget *m_ui;
    ColorState m_state;
};
