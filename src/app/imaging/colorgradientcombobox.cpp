/*
 * Fills a combo box with colour gradients from three sources, in order: built-in presets, the
 * user's colour lists and the user's colour maps. The entries carry their gradient as item data,
 * and m_gradient holds the one in use, which may match no entry. User choices and
 * setCurrentGradient both update it and repaint, and paintEvent draws it as a thin strip over the
 * box.
 */
#include "colorgradientcombobox.h"

#include "colormap.h"
#include "gradientdelegate.h"
#include "gradientpresets.h"
#include "imagingsettings.h"

#include <QPainter>
#include <QStylePainter>

ColorGradientComboBox::ColorGradientComboBox(QWidget *parent) : QComboBox(parent), m_delegate(new GradientDelegate)
{
    addPresets();
    addCustomPresets();
    addColorMaps();
    setItemDelegate(m_delegate);
    // Read after the lists are filled, since the first item added becomes the current one.
    m_gradient = currentData(Qt::UserRole).value<QCPColorGradient>();
    // textActivated is sent for user choices only, so setCurrentIndex in setCurrentGradient does
    // not come back through activated().
    connect(this, &QComboBox::textActivated, this, [this] { activated(); });
}

ColorGradientComboBox::~ColorGradientComboBox()
{
    setItemDelegate(nullptr);
    delete m_delegate;
}

void ColorGradientComboBox::addPresets()
{
    for (int preset = 0; preset < GradientPresets::presetCount; ++preset) {
        addItem(GradientPresets::presetKey(preset).mid(2),
                QVariant::fromValue(GradientPresets::gradientPreset(preset)));
        // Only built-in presets carry their number in this second role; count() - 1 is the row
        // just added.
        setItemData(count() - 1, preset, Qt::UserRole + 1);
    }
}

void ColorGradientComboBox::addCustomPresets()
{
    const QVariant stored = Settings::instance()->value(QStringLiteral("Imaging/CustomGradientPresets"));
    if (stored.userType() != QMetaType::QVariantMap)
        return;
    const QVariantMap presets = stored.toMap();
    for (auto it = presets.cbegin(); it != presets.cend(); ++it) {
        QCPColorGradient gradient;
        const QVariantList colors = it.value().toList();
        const int n = colors.size();
        for (int j = 0; j < n; ++j) {
            // A colour, or a text naming one; anything else gives an invalid colour.
            const QColor color = colors.at(j).value<QColor>();
            // A single colour sits at 0.
            const double position = n > 1 ? double(j) / double(n - 1) : 0.0;
            gradient.setColorStopAt(position, color);
        }
        addItem(it.key(), QVariant::fromValue(gradient));
    }
}

void ColorGradientComboBox::addColorMaps()
{
    // Comes before the read, because QSettings can restore a custom type only once it is
    // registered.
    ColorMap::registerMetaTypes();
    const QVariant stored = Settings::instance()->value(QStringLiteral("Imaging/CustomColorMapsList"));
    if (!stored.canConvert<ColorMapsList>())
        return;
    arma::vec positions = arma::linspace<arma::vec>(0, 1, 256);
    // Pins the last position to exactly 1, whatever rounding linspace leaves.
    positions[255] = 1.0;
    for (const ColorMap &map : stored.value<ColorMapsList>()) {
        QCPColorGradient gradient;
        const QVector<QColor> colors = map.colorsAt(positions);
        QMap<double, QColor> stops;
        for (int i = 0; i < colors.size() && i < int(positions.n_elem); ++i)
            stops.insert(positions[arma::uword(i)], colors.at(i));
        gradient.setColorStops(stops);
        gradient.setColorInterpolation(map.ci);
        addItem(map.name, QVariant::fromValue(gradient));
    }
}

void ColorGradientComboBox::activated()
{
    m_gradient = itemData(currentIndex(), Qt::UserRole).value<QCPColorGradient>();
    repaint();
}

// Selects the first entry with the same colour stops; interpolation is not compared. Without a
// match the current entry stays, but the strip still shows the given gradient.
void ColorGradientComboBox::setCurrentGradient(QCPColorGradient gradient)
{
    const QMap<double, QColor> stops = gradient.colorStops();
    for (int c = 0; c < count(); ++c) {
        if (itemData(c, Qt::UserRole).value<QCPColorGradient>().colorStops() == stops) {
            setCurrentIndex(c);
            break;
        }
    }
    m_gradient = gradient;
    repaint();
}

void ColorGradientComboBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first, or it would cover the strip.
    QComboBox::paintEvent(event);
    if (m_gradient.colorStops().isEmpty())
        return;
    QPainter painter(this);
    const QRect strip(rect().left() + 4, rect().bottom() - 4, width() - 8, 2);
    painter.drawImage(strip, gradientImage(m_gradient, 2));
}
