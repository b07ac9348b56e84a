#pragma once

#include <QDialog>

class QTextBrowser;

// Help ▸ About: the program's version and build, and the libraries it is built on with their licences.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // The text shown, as HTML.
    static QString aboutHtml();

private:
    QTextBrowser *m_text;
};
