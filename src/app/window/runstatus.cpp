#include "window/runstatus.h"

#include "datareductionscheme/datareductionscheme.h"
#include "session/sessionmanager.h"
#include "session/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

RunStatus::RunStatus(QWidget *parent) : QWidget(parent), m_text(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("runStatus"));
    m_text->setObjectName(QStringLiteral("runStatusText"));
    m_bar->setObjectName(QStringLiteral("runStatusProgress"));
    m_bar->setRange(0, 100);
    m_bar->setFixedWidth(140);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    m_bar->hide();
}

void RunStatus::start(const QHash<QString, QString> &titles)
{
    m_titles = titles;
    m_running = true;
    m_bar->setValue(0);
    m_bar->show();
    m_text->setText(tr("Processing…"));
}

void RunStatus::follow(QObject *taskObject)
{
    if (!m_running)
        return;
    auto *scheme = qobject_cast<DataReductionScheme *>(taskObject);
    if (!scheme)
        return;
    const Task *task = Session().task(taskObject);
    if (!task)
        return;
    m_bar->setValue(int(qBound(0.0, task->progress, 100.0)));
    const QString step = task->message.isEmpty() ? tr("running") : task->message;
    m_text->setText(QStringLiteral("%1: %2").arg(m_titles.value(scheme->drsName(), scheme->drsName()), step));
}

void RunStatus::finish(const QString &text)
{
    m_running = false;
    m_bar->hide();
    m_text->setText(text);
}

QString RunStatus::text() const
{
    return m_text->text();
}

int RunStatus::progress() const
{
    return m_bar->value();
}

bool RunStatus::progressShown() const
{
    return m_bar->isVisibleTo(this);
}
