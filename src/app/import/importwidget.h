#pragma once

#include <QWidget>

// The import window; for now an empty top-level window with the signals of its end.
class ImportWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImportWidget(QWidget *parent = nullptr);
    ~ImportWidget() override;

Q_SIGNALS:
    // The user finishes the import.
    void importAboutToFinish();
    // The window was closed without finishing.
    void aborted();
};
