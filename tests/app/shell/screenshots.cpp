/*
 * Builds the shell's windows and widgets with fixed content and hands each to MIRELO_SCREENSHOT
 * under its own file name. The style and the start window's content go through the shared
 * settings, so these are written before loadStyle() is called or a WelcomeWidget is made. The
 * start-window tests draw each state in both styles, then clear the settings and load the style
 * again, which puts the tests after them back on the default style that initTestCase began with.
 */
#include "screenshots.h"
#include "testregistry.h"

#include "base/elidedlabel.h"
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/shellsettings.h"
#include "base/style.h"
#include "base/texteditsink.h"
#include "shell/welcomewidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <spdlog/logger.h>

// The shell's windows as a user sees them.
class ShellScreenshots : public QObject
{
    Q_OBJECT

    // The dark style, or the light one on Fusion's own palette.
    static void useStyle(bool dark)
    {
        // loadStyle() takes no argument, so the choice has to be in the settings before it is
        // called.
        Settings::setStyle(Settings::instance(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        if (!dark) {
            // The Fusion style is made only to read its palette. The application keeps a copy, so
            // the style can be deleted at the end of the block. This also replaces any palette
            // left by a dark pass.
            std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(fusion->standardPalette());
        }
        loadStyle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Values stored earlier would otherwise find their way into the pictures.
        Settings::instance()->clear();
        loadStyle();
    }

    void logWindow()
    {
        QTextEdit window;
        window.setReadOnly(true);
        window.setWindowTitle(QStringLiteral("Log"));
        window.resize(900, 260);
        // The sink holds a plain pointer to the window. The logger is declared after the window
        // and so is destroyed before it.
        spdlog::logger logger("mirelo-plenar", std::make_shared<TextEditSink>(&window, 5000));
        // spdlog starts at the info level, which would drop the trace and debug lines from the
        // picture.
        logger.set_level(spdlog::level::trace);
        logger.trace("Plug-in folder scanned: 12 files");
        logger.debug("Copying file \"G_NIST610.json\"");
        logger.info("Starting mirelo-plenar");
        // The letters š and µ take two bytes each in UTF-8, so a wrong decoding would be visible
        // in the picture.
        logger.warn("Session file has no notes; Plešovice µg/g values kept");
        logger.error("Could not make the session plug-in HDFSessionExporter.");
        logger.critical("Uncaught exception: boom (receiver QPushButton, event MouseButtonRelease)");
        // Text that reaches the widget through a queued event arrives before the picture is taken.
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
        // Five icons stand side by side, and each takes two grid rows, the glyph above its
        // caption. Icon 7 has its glyph in row 2, column 2, and its caption in row 3. The labels
        // are made without a parent; adding them to the grid gives them to the window, which
        // deletes them.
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

    // The start window with saved news and two recent sessions, dark and then light.
    void startWindow()
    {
        QTemporaryDir dir;
        QStringList recent;
        for (const QString &name : {QStringLiteral("Zircons 2024-03.mi4"), QStringLiteral("NIST glass run.mi4")}) {
            // Opening for writing creates an empty file, which is enough for the session to count
            // as present on disk.
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An entry is the full path, a semicolon and the name to show.
            recent << file.fileName() + QLatin1Char(';') + name;
        }
        QSettings *settings = Settings::instance();
        Settings::setLastNewsFetch(settings, QDate::currentDate());
        // Each entry is a title, two semicolons and a link.
        Settings::setNews(settings,
                          {QStringLiteral("Down-hole fractionation, revisited;;https://mirelo-software.example/news/3"),
                           QStringLiteral("Images of zoned zircons;;https://mirelo-software.example/news/2"),
                           QStringLiteral("Version 0.1 is out;;https://mirelo-software.example/news/1")});
        for (const bool dark : {true, false}) {
            // Written anew in each pass, so both pictures start from the same list whatever the
            // first window did to it.
            Settings::setRecentSessions(settings, recent);
            useStyle(dark);
            // Made after the style is loaded and destroyed with the pass, so no window carries
            // over from dark to light.
            WelcomeWidget window;
            MIRELO_SCREENSHOT(&window, dark ? QStringLiteral("start-dark.png") : QStringLiteral("start-light.png"));
            window.hide();
        }
        Settings::instance()->clear();
        loadStyle();
    }

    // The start window after a crash: the note naming the kept logs, and a recent session whose file is
    // missing, greyed with its Remove; dark and then light.
    void startWindowAfterACrash()
    {
        QTemporaryDir dir;
        QFile kept(dir.filePath(QStringLiteral("Zircons 2024-03.mi4")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        // Only the first file was created. The second path lies in the same new folder but has no
        // file behind it, which is what makes its entry a missing one.
        const QStringList recent{kept.fileName() + QStringLiteral(";Zircons 2024-03.mi4"),
                                 dir.filePath(QStringLiteral("On the lab drive.mi4")) +
                                     QStringLiteral(";On the lab drive.mi4")};
        QSettings *settings = Settings::instance();
        Settings::setLastNewsFetch(settings, QDate::currentDate());
        Settings::setNews(settings, {QStringLiteral("Version 0.1 is out;;https://mirelo-software.example/news/1")});
        // The note is handed to the window as finished text, so no crash has to be staged. Its
        // long paths also show how the window copes with words that are hard to wrap.
        const QString note =
            QStringLiteral("The last run of the program ended abnormally (Segmentation fault). Its log files are kept: "
                           "/home/ana/.local/share/mirelo-software/mirelo-plenar/mirelo_log.txt.1, "
                           "/home/ana/runs/mirelo-plenar.log.1. "
                           "Please send them when you report the problem.");
        for (const bool dark : {true, false}) {
            Settings::setRecentSessions(settings, recent);
            useStyle(dark);
            WelcomeWidget window;
            window.showLastRunNote(note);
            MIRELO_SCREENSHOT(&window, dark ? QStringLiteral("start-after-crash-dark.png")
                                            : QStringLiteral("start-after-crash-light.png"));
            window.hide();
        }
        Settings::instance()->clear();
        loadStyle();
    }

    // A long text cut on its last visible line, beside one that fits.
    void elidedLabel()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Elided label"));
        auto *layout = new QVBoxLayout(&window);
        auto *cut = new ElidedLabel;
        cut->setText(QStringLiteral("Pb206, Pb207, Pb208, U235, U238, Th232, Hf178, Zr90, Si29, Ti49, Y89, La139, "
                                    "Ce140, Nd146, Sm147, Eu153, Gd157, Dy163, Er166, Yb172, Lu175"));
        // The height is derived from the font, so at least three lines fit whatever font is in
        // use. The other label gets the same minimum size, so a difference between the two comes
        // from the length of the text.
        cut->setMinimumSize(150, 3 * cut->fontMetrics().lineSpacing());
        cut->setFrameShape(QFrame::Box);
        auto *full = new ElidedLabel;
        full->setText(QStringLiteral("Pb206, U238"));
        full->setMinimumSize(150, 3 * full->fontMetrics().lineSpacing());
        full->setFrameShape(QFrame::Box);
        layout->addWidget(cut);
        layout->addWidget(full);
        window.resize(220, 140);
        MIRELO_SCREENSHOT(&window, QStringLiteral("elidedlabel.png"));
    }

    // The message banner as the dark sheet draws it.
    void banner()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Banner"));
        auto *outer = new QVBoxLayout(&window);
        auto *banner = new QFrame;
        // Set before the frame is first shown. Qt matches style sheet rules on a property when it
        // polishes the widget, and a later change would not restyle it by itself.
        banner->setProperty("mirelo_type", QStringLiteral("OverlayMessage"));
        auto *inner = new QVBoxLayout(banner);
        inner->addWidget(new QLabel(QStringLiteral("Session saved to Zircons 2024-03.mi4")));
        outer->addWidget(banner);
        // The stretch takes the spare height, so the banner keeps its natural size at the top.
        outer->addStretch();
        window.resize(360, 120);
        MIRELO_SCREENSHOT(&window, QStringLiteral("banner-dark.png"));
    }
};

MIRELO_TEST(ShellScreenshots)
#include "screenshots.moc"
