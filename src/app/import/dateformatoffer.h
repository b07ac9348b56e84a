#pragma once

#include <QWidget>

class DataFilesModel;
class QLabel;
class QPushButton;

// The import window's offer of the date formats that read this import's files where the stored
// preference did not: they are used for this import; "Keep as preference" stores them.
class DateFormatOffer : public QWidget
{
    Q_OBJECT

public:
    DateFormatOffer(DataFilesModel *model, QWidget *parent);

    // Shown while the model offers a format, with its text.
    void refresh();

private:
    DataFilesModel *m_model;
    QLabel *m_text;
    QPushButton *m_keep;
};
