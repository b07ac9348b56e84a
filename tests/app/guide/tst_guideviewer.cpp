/*
 * Opens the guide from the menu, from the start window and directly, and checks what its browser
 * ends up showing. The helpers read the loaded document, not the page's source text: one collects
 * links as absolute addresses, the other pictures with their widths. The page test feeds the links
 * of the contents back into the browser and runs both helpers on each page, then clicks through
 * the history. Two tests expect exactly one visible guide among the top-level widgets of the whole
 * process, so a guide left open by an earlier test would fail them.
 */
#include "base/settings.h"
#include "base/shellsettings.h"
#include "guide/guideviewer.h"
#include "mainwindow/windowkit.h"
#include "shell/welcomewidget.h"
#include "testregistry.h"

#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

using namespace windowkit;

namespace tst_guideviewer {

// The visible guide windows.
QList<GuideViewer *> shownGuides()
{
    QList<GuideViewer *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *guide = qobject_cast<GuideViewer *>(widget))
            if (guide->isVisible())
                found << guide;
    return found;
}

// The links of the page shown, as the browser resolves them.
QList<QUrl> pageLinks(QTextBrowser *browser)
{
    QList<QUrl> links;
    // A link whose text changes format midway spans several fragments and is listed once for each,
    // so callers must expect duplicates. Resolving against the current source turns "errors.md" on
    // a page in qrc:/guide/ into qrc:/guide/errors.md.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links << browser->source().resolved(QUrl(it.fragment().charFormat().anchorHref()));
    return links;
}

// The pictures of the page shown: name, natural width and the width it is shown at.
struct Picture
{
    QString name;
    // Stays 0 when the picture could not be loaded or decoded.
    int width = 0;
    // Taken from the image format, so it is 0 when the document sets no width of its own.
    double shownWidth = 0;
};

QList<Picture> pagePictures(QTextBrowser *browser)
{
    QList<Picture> pictures;
    QTextDocument *document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
            // The document may hold the picture as undecoded bytes, as an image or as a pixmap. If
            // none of these yields an image, it stays null and its width of 0 marks the picture as
            // missing.
            QImage image = resource.type() == QVariant::ByteArray ? QImage::fromData(resource.toByteArray())
                                                                  : resource.value<QImage>();
            if (image.isNull() && resource.type() == QVariant::Pixmap)
                image = resource.value<QPixmap>().toImage();
            pictures << Picture{format.name(), image.width(), format.width()};
        }
    return pictures;
}

} // namespace tst_guideviewer

using namespace tst_guideviewer;

// The user guide built into the program: the start window's Documentation button and Help ▸ User guide
// open it at its contents, every page it links to opens in it with its pictures, and Back returns.
class TestGuideViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { closeTopLevels(); }

    void helpMenuOpensContents()
    {
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        QAction *entry = menuBarEntry(&window, QStringLiteral("Help"), QStringLiteral("User guide"));
        QVERIFY(entry);
        entry->trigger();
        settle();
        QCOMPARE(shownGuides().size(), 1);
        GuideViewer *guide = shownGuides().first();
        QCOMPARE(guide->browser()->source(), GuideViewer::contentsPage());
        QCOMPARE(guide->pageTitle(), QStringLiteral("mirelo-plenar user guide"));
        QCOMPARE(guide->windowTitle(), QStringLiteral("User guide - mirelo-plenar user guide"));
        // A second time raises the same window, back at the contents.
        guide->browser()->setSource(QUrl(QStringLiteral("qrc:/guide/errors.md")));
        entry->trigger();
        settle();
        // Comparing the lists checks both the count and the identity: a second window, or a new
        // one in place of the first, fails here.
        QCOMPARE(shownGuides(), QList<GuideViewer *>{guide});
        QCOMPARE(guide->browser()->source(), GuideViewer::contentsPage());
    }

    void startWindowButtonOpensContents()
    {
        // Set before the start window is built, so that a news check going by this date finds
        // today's fetch already done.
        Settings::setLastNewsFetch(Settings::instance(), QDate::currentDate());
        WelcomeWidget start;
        start.show();
        QTest::mouseClick(start.findChild<QToolButton *>(QStringLiteral("docsButton")), Qt::LeftButton);
        settle();
        QCOMPARE(shownGuides().size(), 1);
        QCOMPARE(shownGuides().first()->browser()->source(), GuideViewer::contentsPage());
    }

    // Every page the contents links to opens, has a heading of its own, shows its pictures (none wider
    // than the window allows) and links only to pages that exist; Back and Forward walk the history.
    void pagesLinksAndPictures()
    {
        GuideViewer guide;
        guide.show();
        QTextBrowser *browser = guide.browser();
        // No page is set beforehand: a new viewer must already show its contents, or the expected
        // pages are not found below.
        const QList<QUrl> contents = pageLinks(browser);
        QStringList pages;
        // path() leaves out the fragment, so links to errors.md and errors.md#top count as one
        // page, and each page is visited once, in the order of the contents. Web links are left
        // out by the scheme.
        for (const QUrl &link : contents)
            if (link.scheme() == QLatin1String("qrc") && link.path().endsWith(QLatin1String(".md")) &&
                !pages.contains(link.path()))
                pages << link.path();
        for (const char *expected : {"getting-started.md", "trace-elements.md", "u-pb.md", "element-maps.md",
                                     "command-line.md", "sessions.md", "preferences.md", "errors.md"})
            QVERIFY2(pages.contains(QStringLiteral("/guide/") + QLatin1String(expected)), expected);
        int pictures = 0;
        for (const QString &page : qAsConst(pages)) {
            browser->setSource(QUrl(QStringLiteral("qrc:") + page));
            settle();
            QVERIFY2(!browser->document()->isEmpty(), qPrintable(page));
            // A page without a title of its own fails, and so does one that still carries the
            // title of the contents.
            QVERIFY2(!guide.pageTitle().isEmpty() && guide.pageTitle() != QLatin1String("mirelo-plenar user guide"),
                     qPrintable(page));
            // Markers the guide's script keeps in the pages are not shown.
            QVERIFY2(!browser->toPlainText().contains(QLatin1String("figures:")), qPrintable(page));
            for (const Picture &picture : pagePictures(browser)) {
                QVERIFY2(picture.width > 0, qPrintable(page + QStringLiteral(": ") + picture.name));
                // A picture within the limit may be shown at any width; a wider one must be scaled
                // to exactly the limit. Were the limit 800, a picture 1200 wide would have to be
                // shown at 800, and 600 would fail.
                QVERIFY2(picture.width <= GuideViewer::maxImageWidth ||
                             qFuzzyCompare(picture.shownWidth, double(GuideViewer::maxImageWidth)),
                         qPrintable(picture.name));
                ++pictures;
            }
            // The resource system names the file behind qrc:/guide/errors.md as :/guide/errors.md,
            // hence the colon before the path. Only the file is looked up, not a heading named
            // after "#".
            for (const QUrl &link : pageLinks(browser))
                if (link.scheme() == QLatin1String("qrc"))
                    QVERIFY2(QFile::exists(QLatin1Char(':') + link.path()),
                             qPrintable(page + QStringLiteral(" links to ") + link.toString()));
        }
        // A page without pictures passes the loop above, so the total shows that the picture
        // checks really ran.
        QVERIFY(pictures > 10);

        // The loop left its own pages in the history; loading these two in turn gives Back a known
        // target. Forward then has a page to return to only because Back was clicked first.
        browser->setSource(GuideViewer::contentsPage());
        browser->setSource(QUrl(QStringLiteral("qrc:/guide/getting-started.md")));
        const QString title = guide.pageTitle();
        QVERIFY(guide.findChild<QToolButton *>(QStringLiteral("guideBack"))->isEnabled());
        QTest::mouseClick(guide.findChild<QToolButton *>(QStringLiteral("guideBack")), Qt::LeftButton);
        QCOMPARE(browser->source(), GuideViewer::contentsPage());
        QTest::mouseClick(guide.findChild<QToolButton *>(QStringLiteral("guideForward")), Qt::LeftButton);
        QCOMPARE(guide.pageTitle(), title);
        QTest::mouseClick(guide.findChild<QToolButton *>(QStringLiteral("guideContents")), Qt::LeftButton);
        QCOMPARE(browser->source(), GuideViewer::contentsPage());
    }
};

MIRELO_TEST(TestGuideViewer)
#include "tst_guideviewer.moc"
