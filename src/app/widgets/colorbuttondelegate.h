#pragma once

#include <QAbstractItemDelegate>

// Paints a colour cell as a band and edits it with the colour dialog on a left click.
class ColorButtonDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit ColorButtonDelegate(QObject *parent = nullptr);
    ~ColorButtonDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
