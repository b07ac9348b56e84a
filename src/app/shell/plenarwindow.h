#pragma once

#include <QMainWindow>

// The session window; for now an empty top-level window.
class PlenarWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PlenarWindow(QWidget *parent = nullptr);
    ~PlenarWindow() override;
};
