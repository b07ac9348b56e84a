#pragma once

#include <QFrame>
#include <QString>

// A frame that shows a plain text wrapped to its width; when the text needs more lines than the height allows, the
// last visible line ends in an ellipsis. Paints report when that cutting starts or stops.
class ElidedLabel : public QFrame
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    ~ElidedLabel() override;

    QString text() const { return m_text; }
    // Stores the text and schedules a repaint; the next paint brings the elided flag up to date.
    void setText(const QString &text);

Q_SIGNALS:
    void elisionChanged(bool elided);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_elided = false;
};
