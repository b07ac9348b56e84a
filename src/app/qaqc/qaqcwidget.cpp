/*
 * Builds a window of three tabs and runs two checks for one selection group during construction.
 * The check modules belong to the shared DataProcessor, so the group's name goes into their
 * settings before each run. The down-hole plot is built first, from the U-Pb scheme and not from
 * the group.
 */
#include "qaqc/qaqcwidget.h"

#include "dataprocessor.h"
#include "log/log.h"
#include "qaqc/downholesummary.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcsettings.h"
#include "selections/selectiongroup.h"
#include "upbgeochronology.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QTabWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

QAQCWidget::QAQCWidget(QSharedPointer<SelectionGroup> group, QWidget *parent) : QWidget(parent)
{
    m_tabs = new QTabWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    setLayout(layout);

    bool summary = true;
    try {
        createDownholeSummary(group);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Could not create downhole fractionation summary: ") +
                                  QString::fromUtf8(e.what());
        // A failed summary only hides its tab; the rest of the window is still built.
        summary = false;
    }

    DataProcessor *holder = DataProcessor::instance();
    m_secondaryPanel = new QAQCModuleWidget(holder->secondaryCheck(), m_tabs);
    m_concordiaPanel = new QAQCModuleWidget(holder->concordiaAge(), m_tabs);
    m_tabs->addTab(m_secondaryPanel, tr("Trace Elements"));
    m_tabs->addTab(m_concordiaPanel, tr("U-Pb Concordia"));
    // A plot left by a failed build is reused, and one is created only if the pointer is still
    // null, so addTab gets a widget either way.
    if (!m_downholePlot)
        m_downholePlot = new QCustomPlot(this);
    const int downhole = m_tabs->addTab(m_downholePlot, tr("U-Pb Down-hole Fractionation"));
    m_tabs->setTabVisible(downhole, summary);

    // A null group gives an empty name, and both checks still run with it.
    const QString name = group ? group->name() : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both checks share this block, so an exception from the first skips the second. Catching it
    // here lets the override cursor be restored below.
    try {
        QAQCSecondaryCheck *secondary = holder->secondaryCheck();
        secondary->setSetting(QStringLiteral("RefMat"), name);
        secondary->run();
        QAQCConcordiaAge *concordia = holder->concordiaAge();
        concordia->setSetting(QStringLiteral("GroupName"), name);
        concordia->run();
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
    QApplication::restoreOverrideCursor();

    // The setting defaults to an empty array, so without a stored geometry the window opens at 800
    // by 600.
    const QByteArray geometry = Settings::QAQCGeometry(Settings::instance());
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    else
        resize(800, 600);
}

QAQCWidget::~QAQCWidget() = default;

void QAQCWidget::createDownholeSummary(QSharedPointer<SelectionGroup>)
{
    m_downholePlot = new QCustomPlot(this);
    const UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
    buildDownholeSummary(m_downholePlot, scheme->downholeMap(), scheme->ratioLabels(), scheme->calculate208());
}

void QAQCWidget::closeEvent(QCloseEvent *event)
{
    Settings::setQAQCGeometry(Settings::instance(), saveGeometry());
    QWidget::closeEvent(event);
}
