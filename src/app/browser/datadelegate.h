#pragma once

#include <QStyledItemDelegate>

class QCPColorGradient;

// Paints the data tree's cells by the table's colour mode, draws the spline summary cells as small
// plots, and offers list editors for the internal-standard columns.
class DataDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum DataDelegateEditorType { None = 0, InputChannelName = 1, Units = 2 };
    Q_ENUM(DataDelegateEditorType)

    explicit DataDelegate(QObject *parent = nullptr);
    ~DataDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // White or black, whichever contrasts more with the background (black on a tie).
    static QColor textColorFor(const QColor &background);

private:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, const QColor &text,
                   const QColor &background) const;
    void paintSpline(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintByMode(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

Q_DECLARE_METATYPE(DataDelegate::DataDelegateEditorType)
