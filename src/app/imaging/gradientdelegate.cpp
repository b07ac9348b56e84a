/*
 * Paints an item as a strip of its colour gradient. paint turns the item's user data into a
 * gradient, gradientImage renders it one pixel per colour level, and the painter stretches that
 * image to the item's rectangle.
 */
#include "gradientdelegate.h"

#include "gradientpresets.h"

#include <QPainter>

#include <cstring>
#include <vector>

QImage gradientImage(QCPColorGradient gradient, int height)
{
    const int n = gradient.levelCount();
    QImage image(n, std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> levels(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        levels[size_t(i)] = i;
    // The range 0 to n - 1 makes value i pick colour i of the n levels. Only the top row is
    // coloured; the rest are copies of it.
    gradient.colorize(levels.data(), QCPRange(0, n - 1), reinterpret_cast<QRgb *>(image.scanLine(0)), n);
    for (int y = 1; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), image.constScanLine(0), size_t(image.bytesPerLine()));
    return image;
}

GradientDelegate::GradientDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

GradientDelegate::~GradientDelegate() = default;

namespace {

// A preset number or preset value gives that preset; anything else is taken as a gradient.
QCPColorGradient gradientOf(const QVariant &value)
{
    // Presets arrive as numbers, so they are told apart by type first; a value that cannot convert
    // gives a default-constructed gradient.
    const int type = value.userType();
    if (type == QMetaType::Int || type == qMetaTypeId<QCPColorGradient::GradientPreset>())
        return GradientPresets::gradientPreset(value.toInt());
    return value.value<QCPColorGradient>();
}

} // namespace

void GradientDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QCPColorGradient gradient = gradientOf(index.data(Qt::UserRole));
    painter->save();
    painter->drawImage(option.rect, gradientImage(gradient, option.rect.height()));
    // The name is drawn over the strip only while the item is selected.
    if (option.state & QStyle::State_Selected)
        painter->drawText(QRectF(option.rect), index.data(Qt::DisplayRole).toString(), QTextOption());
    painter->restore();
}
