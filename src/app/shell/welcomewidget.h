#pragma once

#include <QWidget>

// The start window: the program's first window, with the build's version line.
class WelcomeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeWidget(QWidget *parent = nullptr);

    // "Version %1 - %2": the version override when set, else the build version, and the build date.
    static QString versionText();
};
