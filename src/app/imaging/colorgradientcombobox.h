#pragma once

#include <qcustomplot.h>

#include <QComboBox>

class GradientDelegate;

// Picks a colour gradient: the fifteen presets, the user's custom presets, then the user's colour
// maps, each row previewed; the closed box shows a strip of the current gradient.
class ColorGradientComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ColorGradientComboBox(QWidget *parent = nullptr);
    ~ColorGradientComboBox() override;

    // Makes the first entry with the same colour stops current (none matching: the entry stays),
    // and shows gradient in the strip. Emits no textActivated.
    void setCurrentGradient(QCPColorGradient gradient);
    // The gradient of the strip.
    QCPColorGradient gradient() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addPresets();
    void addCustomPresets();
    void addColorMaps();
    void activated();

    QCPColorGradient m_gradient;
    GradientDelegate *m_delegate;
};
