#pragma once

#include <QSharedPointer>
#include <QWidget>

class QAQCModuleWidget;
class QCloseEvent;
class QCustomPlot;
class QTabWidget;
class SelectionGroup;

// The QA/QC window for one selection group: the secondary check, the concordia age and the U-Pb
// down-hole summary, one tab each. Callers pass no parent, set Qt::WA_DeleteOnClose and show it.
class QAQCWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QAQCWidget(QSharedPointer<SelectionGroup> group, QWidget *parent = nullptr);
    ~QAQCWidget() override;

    QTabWidget *tabs() const { return m_tabs; }
    QAQCModuleWidget *secondaryPanel() const { return m_secondaryPanel; }
    QAQCModuleWidget *concordiaPanel() const { return m_concordiaPanel; }
    QCustomPlot *downholePlot() const { return m_downholePlot; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createDownholeSummary(QSharedPointer<SelectionGroup> group);

    QTabWidget *m_tabs = nullptr;
    QAQCModuleWidget *m_secondaryPanel = nullptr;
    QAQCModuleWidget *m_concordiaPanel = nullptr;
    QCustomPlot *m_downholePlot = nullptr;
};
