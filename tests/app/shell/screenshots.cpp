#include "screenshots.h"
#include "testregistry.h"

#include "shell/iconfont.h"
#include "shell/mpapplication.h"
#include "shell/style.h"
#include "shell/texteditsink.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextEdit>
#include <QtTest>

#include <spdlog/logger.h>

// The shell's windows as a user sees them.
class ShellScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadStyle(); }

    void logWindow()
    {
        QTextEdit window;
        window.setReadOnly(true);
        window.setWindowTitle(QStringLiteral("Log"));
        window.resize(900, 260);
        spdlog::logger logger("mirelo-plenar", std::make_shared<TextEditSink>(&window, 5000));
        logger.set_level(spdlog::level::trace);
        logger.trace("Plug-in folder scanned: 12 files");
        logger.debug("Copying file \"G_NIST610.json\"");
        logger.info("Starting mirelo-plenar");
        logger.warn("Session file has no notes; Plešovice µg/g values kept");
        logger.error("Could not make the session plug-in HDFSessionExporter.");
        logger.critical("Uncaught exception: boom (receiver QPushButton, event MouseButtonRelease)");
        QCoreApplication::processEvents();
        MIRELO_SCREENSHOT(&window, QStringLiteral("logwindow.png"));
    }

    // The icons the windows ask for, a coloured one and the glyph of an unknown name.
    void icons()
    {
        const QList<QPair<QString, QIcon>> icons{
            {QStringLiteral("cog"), Awesome()->icon(QStringLiteral("cog"))},
            {QStringLiteral("gear"), Awesome()->icon(QStringLiteral("gear"))},
            {QStringLiteral("globe"), Awesome()->icon(QStringLiteral("globe"))},
            {QStringLiteral("book"), Awesome()->icon(QStringLiteral("book"))},
            {QStringLiteral("comments"), Awesome()->icon(QStringLiteral("comments"))},
            {QStringLiteral("plus"), Awesome()->icon(QStringLiteral("plus"))},
            {QStringLiteral("brands, 0xF167"), Awesome()->icon(fa::Brands, 0xF167)},
            {QStringLiteral("cog, red"),
             Awesome()->icon(QStringLiteral("cog"), {{QStringLiteral("color"), QColor(Qt::red)}})},
            {QStringLiteral("unknown name"), Awesome()->icon(QStringLiteral("no-such-icon"))}};
        QWidget window;
        window.setWindowTitle(QStringLiteral("Icons"));
        auto *grid = new QGridLayout(&window);
        for (int i = 0; i < icons.size(); ++i) {
            auto *glyph = new QLabel;
            glyph->setPixmap(icons.at(i).second.pixmap(48, 48));
            glyph->setAlignment(Qt::AlignCenter);
            auto *caption = new QLabel(icons.at(i).first);
            caption->setAlignment(Qt::AlignCenter);
            grid->addWidget(glyph, 2 * (i / 5), i % 5);
            grid->addWidget(caption, 2 * (i / 5) + 1, i % 5);
        }
        MIRELO_SCREENSHOT(&window, QStringLiteral("icons.png"));
    }
};

MIRELO_TEST(ShellScreenshots)
#include "screenshots.moc"
