/*
 * Paints and edits one colour per cell, read from and written to the model under
 * GroupsModel::ColorRole, so the delegate keeps no state of its own.
 */
#include "import/colordelegate.h"

#include "import/groupsmodel.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

ColorDelegate::ColorDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ColorDelegate::~ColorDelegate() = default;

void ColorDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant value = index.data(GroupsModel::ColorRole);
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    const QRect cell = option.rect;
    const int middle = cell.center().y();
    // Five pixels high, from two above the middle to two below it. The base class is not called,
    // so no text or selection is drawn.
    painter->fillRect(QRect(cell.left(), middle - 2, cell.width(), 5), color);
}

QSize ColorDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

bool ColorDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Read-only cells swallow the click without opening the dialog.
    if (mouse->button() == Qt::LeftButton && (model->flags(index) & Qt::ItemIsEditable)) {
        const QColor chosen =
            QColorDialog::getColor(index.data(GroupsModel::ColorRole).value<QColor>(), nullptr, tr("Color"));
        // A cancelled dialog returns an invalid colour, which leaves the model untouched.
        if (chosen.isValid())
            model->setData(index, chosen, GroupsModel::ColorRole);
    }
    return true;
}
