/*
 * Draws a cell's colour as a thin horizontal band and lets a left click change it through a colour
 * dialog. Painting and clicking both rely on cellColour, so a cell without a valid colour stays
 * blank and opens no dialog.
 */
#include "widgets/colorbuttondelegate.h"

#include <QColor>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace {

bool cellColour(const QModelIndex &index, QColor *colour)
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid() || !value.canConvert<QColor>())
        return false;
    *colour = value.value<QColor>();
    return colour->isValid();
}

} // namespace

ColorButtonDelegate::ColorButtonDelegate(QObject *parent) : QAbstractItemDelegate(parent) {}

ColorButtonDelegate::~ColorButtonDelegate() = default;

void ColorButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QColor colour;
    if (!cellColour(index, &colour))
        return;
    QRect band = option.rect;
    const int centre = option.rect.center().y();
    // Both edges are inclusive, so the band is five pixels high: a centre of 9 gives rows 7 to 11.
    band.setTop(centre - 2);
    band.setBottom(centre + 2);
    painter->fillRect(band, colour);
}

QSize ColorButtonDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(16, 16);
}

bool ColorButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    QColor colour;
    if (event->type() != QEvent::MouseButtonRelease || !cellColour(index, &colour))
        return QAbstractItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton && (index.flags() & Qt::ItemIsEditable)) {
        const QColor chosen = QColorDialog::getColor(colour, nullptr, tr("Color"));
        // A cancelled dialog returns an invalid colour, and the model is then left as it was.
        if (chosen.isValid())
            model->setData(index, chosen, Qt::EditRole);
    }
    // On a colour cell the release counts as handled even for another button or a cell that is not
    // editable.
    return true;
}
