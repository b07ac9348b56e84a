/*
 * Turns task changes into one line of text between start and finish. start stores the titles and
 * opens the gate, follow rewrites the label when a reduction scheme's task changes, and finish
 * closes the gate with the closing text.
 */
#include "window/runstatus.h"

#include "datareductionscheme/datareductionscheme.h"
#include "session/sessionmanager.h"
#include "session/task.h"

#include <QHBoxLayout>
#include <QLabel>

RunStatus::RunStatus(QWidget *parent) : QWidget(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("runStatus"));
    m_text->setObjectName(QStringLiteral("runStatusText"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void RunStatus::start(const QHash<QString, QString> &titles)
{
    m_titles = titles;
    m_running = true;
    m_text->setText(tr("Processing…"));
}

void RunStatus::follow(QObject *taskObject)
{
    // A change delivered after finish must not overwrite the closing text.
    if (!m_running)
        return;
    auto *scheme = qobject_cast<DataReductionScheme *>(taskObject);
    if (!scheme)
        return;
    const Task *task = Session().task(taskObject);
    if (!task)
        return;
    const QString step = task->message.isEmpty() ? tr("running") : task->message;
    // A scheme without an entry in m_titles appears under its drsName.
    m_text->setText(QStringLiteral("%1: %2").arg(m_titles.value(scheme->drsName(), scheme->drsName()), step));
}

void RunStatus::finish(const QString &text)
{
    m_running = false;
    m_text->setText(text);
}

QString RunStatus::text() const
{
    return m_text->text();
}

bool RunStatus::isRunning() const
{
    return m_running;
}
