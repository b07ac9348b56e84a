#pragma once

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#ifndef MIRELO_SCREENSHOT_DIR
#error "screenshots.h is for programs made by mirelo_add_screenshots"
#endif

// True when the picture has more than one colour.
inline bool isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// Shows the window, waits until it is on screen and saves it as <area folder>/<name>; fails the
// test when the file is missing or blank afterwards.
#define MIRELO_SCREENSHOT(widget, name)                                                                                \
    do {                                                                                                               \
        QWidget *shot_ = (widget);                                                                                     \
        shot_->show();                                                                                                 \
        QVERIFY(QTest::qWaitForWindowExposed(shot_));                                                                  \
        QTest::qWait(200);                                                                                             \
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));                                                 \
        const QString path_ = testPath(MIRELO_SCREENSHOT_DIR "/") + (name);                                      \
        QFile::remove(path_);                                                                                          \
        QVERIFY2(shot_->grab().save(path_), qPrintable(path_));                                                        \
        QVERIFY2(!isBlank(QImage(path_)), qPrintable(path_ + QStringLiteral(" is missing or blank")));                 \
    } while (false)

// Writes the figures a picture shows, as a Markdown table (the first row its header), to
// <area folder>/<name>: the user guide quotes them from there. False when it cannot be written.
inline bool writeFigures(const QString &name, const QList<QStringList> &rows)
{
    if (rows.isEmpty() || !QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)))
        return false;
    QString table;
    for (int r = 0; r < rows.size(); ++r) {
        table += QStringLiteral("| ") + rows.at(r).join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
        if (r == 0)
            table += QStringLiteral("|") + QStringLiteral("---|").repeated(rows.at(0).size()) + QStringLiteral("\n");
    }
    QSaveFile file(testPath(MIRELO_SCREENSHOT_DIR "/") + name);
    return file.open(QIODevice::WriteOnly) && file.write(table.toUtf8()) >= 0 && file.commit();
}
