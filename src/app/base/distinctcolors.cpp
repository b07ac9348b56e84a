#include "base/distinctcolors.h"

#include <cmath>

QList<QColor> distinctColors(int count, const QColor &first)
{
    const double goldenRatio = 0.618033988749895;
    QList<QColor> colors{first};
    for (int i = 1; i < count; ++i) {
        const QColor last = colors.constLast();
        // An achromatic colour has the hue -1; the remainder is taken into [0, 1).
        double hue = std::fmod(last.hsvHueF() + goldenRatio, 1.0);
        if (hue < 0)
            hue += 1.0;
        colors.append(QColor::fromHsvF(hue, last.hsvSaturationF(), last.valueF(), 1.0));
    }
    return colors;
}
