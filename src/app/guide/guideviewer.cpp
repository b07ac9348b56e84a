/*
 * Shows built-in Markdown pages in a text browser under a small navigation bar. A page load runs
 * through one path: setSource on the browser, its sourceChanged signal, then pageChanged, which
 * scales down wide pictures and sets the window title from the page's first heading. The browser's
 * own history drives the Back and Forward buttons. open() keeps a single shared window and sends
 * it back to the contents page when it is still there.
 */
#include "guide/guideviewer.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerGuideResources()
{
    // Has to run before the first setSource, because resources linked in from a static library are
    // not registered by themselves.
    Q_INIT_RESOURCE(guide);
}

namespace guideviewer {

// The natural size of a picture the document has loaded, or an empty size.
QSize imageSize(QTextDocument *document, const QString &name)
{
    // The stored type depends on how the picture was loaded: decoded already, or still the raw
    // bytes of the file, which are decoded here just for their size.
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    switch (resource.type()) {
    case QVariant::Image:
        return resource.value<QImage>().size();
    case QVariant::Pixmap:
        return resource.value<QPixmap>().size();
    case QVariant::ByteArray:
        return QImage::fromData(resource.toByteArray()).size();
    default:
        break;
    }
    // The empty size tells fitImages to leave the picture as it is.
    return {};
}

} // namespace guideviewer

GuideViewer::GuideViewer(QWidget *parent) : QWidget(parent)
{
    registerGuideResources();
    setWindowTitle(tr("User guide"));
    setObjectName(QStringLiteral("guideViewer"));

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("guideBack"));
    m_back->setText(tr("Back"));
    m_forward = new QToolButton(this);
    m_forward->setObjectName(QStringLiteral("guideForward"));
    m_forward->setText(tr("Forward"));
    auto *contents = new QToolButton(this);
    contents->setObjectName(QStringLiteral("guideContents"));
    contents->setText(tr("Contents"));

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("guideBrowser"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setSearchPaths({QStringLiteral(":/guide")});

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(contents);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this, [this] { m_browser->setSource(contentsPage()); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    // Connected before the first setSource below, so that the opening page is fitted and titled
    // like later ones.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &GuideViewer::pageChanged);
    // There is no history yet; from here on the browser's two availability signals switch the
    // buttons.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    resize(1000, 800);
    m_browser->setSource(contentsPage());
}

GuideViewer *GuideViewer::open()
{
    // The window deletes itself on close, which clears the QPointer. The next call then makes a
    // new window instead of using a dangling pointer.
    static QPointer<GuideViewer> window;
    if (!window) {
        window = new GuideViewer;
        window->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        window->m_browser->setSource(contentsPage());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QUrl GuideViewer::contentsPage()
{
    return QUrl(QStringLiteral("qrc:/guide/index.md"));
}

QString GuideViewer::pageTitle() const
{
    // Ordinary text has heading level 0. A page without a heading gives an empty string, for which
    // pageChanged uses the plain window title.
    for (QTextBlock block = m_browser->document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            return block.text();
    return QString();
}

void GuideViewer::pageChanged()
{
    fitImages();
    const QString title = pageTitle();
    setWindowTitle(title.isEmpty() ? tr("User guide") : tr("User guide - %1").arg(title));
}

// Works on the loaded document, not on the Markdown source, so it has to be repeated after each
// page load.
void GuideViewer::fitImages()
{
    QTextDocument *document = m_browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QSize size = guideviewer::imageSize(document, image.name());
            // Skipping empty sizes also keeps the division by the width below from dividing by
            // zero.
            if (size.isEmpty() || size.width() <= maxImageWidth)
                continue;
            image.setWidth(maxImageWidth);
            // Keeps the proportions: a picture of 1800 x 1200 becomes 900 x 600.
            image.setHeight(double(size.height()) * maxImageWidth / size.width());
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            // Moving with KeepAnchor selects the fragment, so the new format lands on the
            // picture's own characters and not on the text around it.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}
