#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The user guide, shown offline from the Markdown pages built into the program: one window with the
// page, Back, Forward and Contents. Links between pages open in it; web links go to the browser.
class GuideViewer : public QWidget
{
    Q_OBJECT

public:
    explicit GuideViewer(QWidget *parent = nullptr);

    // Shows the one guide window (made on first use) at its contents page, raised.
    static GuideViewer *open();
    // The guide's first page.
    static QUrl contentsPage();
    // Widest a picture is shown, in pixels; wider ones are scaled down.
    static constexpr int maxImageWidth = 900;

    QTextBrowser *browser() const { return m_browser; }
    // The first heading of the page shown.
    QString pageTitle() const;

private:
    void pageChanged();
    void fitImages();

    QTextBrowser *m_browser;
    QToolButton *m_back;
    QToolButton *m_forward;
};
