/*
 * Builds a menu of channels by type and keeps the ticks in m_checked, which outlives the entries
 * on show. A rebuild discards the entries and makes new ones from the data manager's lists,
 * ticking the rows found in m_checked. A row's handler edits m_checked and calls resolveAndEmit,
 * which turns the entries into sorted channel objects and announces them. Selection by code
 * changes m_checked too, but emits only channelTextChanged. The constructor adds no entries, so
 * rebuild or setExclusive has to run before the menu is of use.
 */
#include "widgets/channelsmenu.h"

#include "store/datamanager.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// Marks the rows that search may hide; separators and tool buttons go without it and stay visible.
const char *const IsChannel = "isChannel";

// A type entry stands for every channel of one type; channel names are always text.
bool typeEntry(const QVariant &entry, TimeSeriesData::TimeSeriesType *type)
{
    // A channel named "4" would convert to int as well, so text is ruled out by its stored type
    // first. On false, *type is left unset and must not be read.
    if (entry.userType() == QMetaType::QString || !entry.canConvert<int>())
        return false;
    const auto candidate = TimeSeriesData::TimeSeriesType(entry.toInt());
    if (TimeSeriesData::typeAsString(candidate) == QLatin1String("Unknown"))
        return false;
    *type = candidate;
    return true;
}

// The action takes ownership of the widget, so widgets made without a parent are deleted along
// with their entry.
QWidgetAction *widgetEntry(QWidget *widget, QObject *parent)
{
    auto *action = new QWidgetAction(parent);
    action->setDefaultWidget(widget);
    return action;
}

QToolButton *toolButton(const QString &text)
{
    auto *button = new QToolButton;
    button->setText(text);
    return button;
}

} // namespace

ChannelsMenu::ChannelsMenu(DataManager *dataManager, QWidget *parent) : QMenu(parent), m_dataManager(dataManager)
{
    // Queued, so the handler runs from the event loop and not in the middle of the deletion.
    // Without a data manager the submenus stay empty of channels and nothing resolves.
    if (m_dataManager)
        connect(m_dataManager, &DataManager::channelDeleted, this, &ChannelsMenu::onChannelDeleted,
                Qt::QueuedConnection);
}

ChannelsMenu::~ChannelsMenu() = default;

void ChannelsMenu::setExclusive(bool exclusive)
{
    m_exclusive = exclusive;
    // The two modes use different kinds of rows, plain actions or check boxes, so the entries must
    // be remade.
    rebuild();
}

void ChannelsMenu::setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types)
{
    m_types.clear();
    // This list fixes the order of the submenus, whatever the order in which the flags were
    // combined.
    for (auto type : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput,
                      TimeSeriesData::tsSpline, TimeSeriesData::tsTemp})
        if (types.testFlag(type))
            m_types << type;
}

void ChannelsMenu::discardBuild()
{
    // Deleted later: rebuild may run from a row's own signal.
    const QList<QAction *> entries = actions();
    for (QAction *entry : entries) {
        removeAction(entry);
        // A submenu's entry has the submenu as its parent, not this menu, and goes with it in the
        // next loop.
        if (entry->parent() == this)
            entry->deleteLater();
    }
    for (QMenu *submenu : qAsConst(m_submenus))
        submenu->deleteLater();
    // Emptied at once although the objects live on until the event loop deletes them, so that
    // later calls cannot reach the old rows.
    m_submenus.clear();
    m_rows.clear();
    if (m_group)
        m_group->deleteLater();
    m_group = nullptr;
}

void ChannelsMenu::rebuild()
{
    discardBuild();

    auto *searchField = new QLineEdit;
    searchField->setPlaceholderText(tr("Search..."));
    searchField->setClearButtonEnabled(true);
    connect(searchField, &QLineEdit::textEdited, this, &ChannelsMenu::search);
    addAction(widgetEntry(searchField, this));

    m_group = new QActionGroup(this);
    m_group->setExclusive(m_exclusive);

    for (const auto type : qAsConst(m_types)) {
        const QStringList names = m_dataManager ? m_dataManager->channelList(type, QString()) : QStringList();
        auto *submenu = new QMenu(TimeSeriesData::typeAsString(type), this);
        // Lets eventFilter see mouse releases that an open submenu receives.
        submenu->installEventFilter(this);
        QList<Row> rows;
        for (const QString &name : names) {
            if (m_exclusive)
                addSingleChoiceRow(submenu, name);
            else
                addMultiChoiceRow(submenu, name, &rows);
        }
        if (!m_exclusive) {
            submenu->addSeparator();
            QToolButton *toggle = toolButton(tr("Toggle all"));
            // One list per type is appended to m_rows below, so its size now is the index this
            // type's rows will get: 0 for the first type, 1 for the second.
            const int index = m_rows.size();
            connect(toggle, &QToolButton::clicked, this, [this, index] {
                // A click may still arrive from a button of a discarded build, when the list can
                // be shorter.
                if (index < m_rows.size())
                    toggleAll(m_rows.at(index));
            });
            submenu->addAction(widgetEntry(toggle, submenu));
        }
        m_rows << rows;
        m_submenus << submenu;
        addMenu(submenu);
    }

    if (!m_exclusive) {
        addSeparator();
        QToolButton *clear = toolButton(tr("Clear"));
        connect(clear, &QToolButton::clicked, this, &ChannelsMenu::clearAll);
        addAction(widgetEntry(clear, this));
    }
}

void ChannelsMenu::addSingleChoiceRow(QMenu *submenu, const QString &name)
{
    auto *row = new QAction(name, submenu);
    row->setCheckable(true);
    // Set before the handler is connected, so restoring a tick during a rebuild announces nothing.
    row->setChecked(m_checked.contains(name));
    row->setProperty(IsChannel, true);
    connect(row, &QAction::toggled, this, [this, name](bool on) {
        // Clearing the whole list keeps it at one name at most; unticking the row leaves it empty.
        m_checked.clear();
        if (on)
            m_checked << name;
        resolveAndEmit();
    });
    submenu->addAction(row);
    m_group->addAction(row);
}

void ChannelsMenu::addMultiChoiceRow(QMenu *submenu, const QString &name, QList<Row> *rows)
{
    auto *box = new QCheckBox(name);
    box->setStyleSheet(QStringLiteral("QCheckBox { padding-left: 5px; padding-right: 5px; margin: 3px; }"));
    box->setChecked(m_checked.contains(name));
    QWidgetAction *row = widgetEntry(box, submenu);
    // The box is what the user sees; the action's own text is there for search to match.
    row->setText(name);
    row->setProperty(IsChannel, true);
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
        // Removal first keeps a name from being entered twice. With "a;b" ticked, unticking and
        // reticking a gives "b;a".
        removeEntries(name);
        if (on)
            m_checked << name;
        resolveAndEmit();
    });
    submenu->addAction(row);
    m_group->addAction(row);
    rows->append({row, box});
}

QString ChannelsMenu::channelsString() const
{
    QStringList parts;
    for (const QVariant &entry : m_checked) {
        TimeSeriesData::TimeSeriesType type;
        parts << (typeEntry(entry, &type) ? TimeSeriesData::typeAsString(type) : entry.toString());
    }
    return parts.join(QLatin1Char(';'));
}

void ChannelsMenu::selectChannels(const QStringList &channelNames)
{
    m_checked.clear();
    // Names the data manager does not list are dropped; without one, nothing gets ticked.
    const QStringList known =
        m_dataManager ? m_dataManager->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()) : QStringList();
    for (const QString &name : channelNames)
        if (known.contains(name))
            m_checked << name;
    setMenuChecks(channelNames, false);
    Q_EMIT channelTextChanged();
}

void ChannelsMenu::deselectChannels(const QStringList &channelNames)
{
    for (const QString &name : channelNames)
        removeEntries(name);
    setMenuChecks(channelNames, true);
    Q_EMIT channelTextChanged();
}

// Check marks of the checkable entries (the single-choice rows), set without running their handlers.
void ChannelsMenu::setMenuChecks(const QStringList &names, bool onlyClear)
{
    QList<QAction *> entries = actions();
    for (QMenu *submenu : qAsConst(m_submenus))
        entries << submenu->actions();
    for (QAction *entry : qAsConst(entries)) {
        if (!entry->isCheckable())
            continue;
        const bool named = names.contains(entry->text());
        // With onlyClear, entries not named keep their marks; otherwise each entry is ticked if
        // named and unticked if not.
        if (onlyClear && !named)
            continue;
        const bool blocked = entry->blockSignals(true);
        entry->setChecked(!onlyClear && named);
        entry->blockSignals(blocked);
    }
}

void ChannelsMenu::removeEntries(const QString &name)
{
    m_checked.removeAll(QVariant(name));
}

void ChannelsMenu::search(const QString &text)
{
    // An earlier search may have hidden whole submenus, so their entries are shown again before
    // the new count.
    for (QAction *entry : actions())
        entry->setVisible(true);
    for (QMenu *submenu : qAsConst(m_submenus)) {
        int visible = 0;
        for (QAction *entry : submenu->actions()) {
            if (entry->property(IsChannel).toBool())
                entry->setVisible(entry->text().contains(text, Qt::CaseSensitive));
            // In multi choice two matching rows give 2 + 2 = 4 and the submenu stays; no match
            // gives 2 and hides it.
            visible += entry->isVisible();
        }
        // A multi-choice submenu always shows its separator and "Toggle all".
        submenu->menuAction()->setVisible(m_exclusive ? visible > 0 : visible >= 3);
    }
}

void ChannelsMenu::toggleAll(const QList<Row> &rows)
{
    // Each visible row is inverted by itself: with a ticked and b not, b ends up ticked and a not.
    // Rows hidden by a search keep their state.
    for (const Row &row : rows) {
        if (!row.action->isVisible())
            continue;
        const QString name = row.box->text();
        if (row.box->isChecked())
            removeEntries(name);
        else
            m_checked << name;
        // The box's handler is held back because m_checked is already updated here; the change is
        // then announced once, not once per row.
        const bool blocked = row.box->blockSignals(true);
        row.box->setChecked(!row.box->isChecked());
        row.box->blockSignals(blocked);
    }
    resolveAndEmit();
}

void ChannelsMenu::clearAll()
{
    // Emptied before the boxes, whose handlers run on setChecked and would otherwise announce
    // lists that shrink one by one.
    m_checked.clear();
    for (const QList<Row> &rows : qAsConst(m_rows))
        for (const Row &row : rows)
            row.box->setChecked(false);
    Q_EMIT channelTextChanged();
    resolveAndEmit();
}

bool ChannelsMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_exclusive && event->type() == QEvent::MouseButtonRelease &&
        m_submenus.contains(qobject_cast<QMenu *>(watched)) && !actions().isEmpty()) {
        // In multi choice rebuild adds "Clear" last, so the last entry is that button. The
        // comparison is in global coordinates because the event's own position is relative to the
        // submenu.
        const QRect last = actionGeometry(actions().constLast());
        const QRect global(mapToGlobal(last.topLeft()), last.size());
        if (global.contains(static_cast<QMouseEvent *>(event)->globalPos())) {
            clearAll();
            return true;
        }
    }
    return QMenu::eventFilter(watched, event);
}

bool ChannelsMenu::focusNextPrevChild(bool next)
{
    // Passes over QMenu's handling, so that Tab moves between embedded widgets such as the search
    // field instead of menu entries.
    return QWidget::focusNextPrevChild(next);
}

void ChannelsMenu::onChannelDeleted(const QString &channel)
{
    // Only the text is announced; the deleted channel's row remains until the next rebuild.
    removeEntries(channel);
    Q_EMIT channelTextChanged();
}

QList<QSharedPointer<TimeSeriesData>> ChannelsMenu::resolve() const
{
    QList<QSharedPointer<TimeSeriesData>> channels;
    if (!m_dataManager)
        return channels;
    // A std::runtime_error from a name lookup skips that name alone; another std::exception ends
    // the loop, and the channels found so far are still returned.
    try {
        for (const QVariant &entry : m_checked) {
            TimeSeriesData::TimeSeriesType type;
            if (typeEntry(entry, &type)) {
                channels << m_dataManager->timeSeriesList(type, QVariantMap());
                continue;
            }
            try {
                const auto channel = m_dataManager->timeSeries(entry.toString(), TimeSeriesData::AllTimeSeriesTypes);
                if (channel)
                    channels << channel;
            } catch (const std::runtime_error &) {
                // A name that no channel bears is skipped.
            }
        }
    } catch (const std::exception &e) {
        qDebug() << Q_FUNC_INFO << e.what();
    }

    // A channel can be found both by its type and by its name; the first occurrence is kept.
    QList<QSharedPointer<TimeSeriesData>> unique;
    for (const auto &channel : qAsConst(channels))
        if (!unique.contains(channel))
            unique << channel;
    // The rule mixes masses and names, so it need not be a strict weak order: a sort that stays in
    // bounds whatever the comparisons say.
    std::stable_sort(unique.begin(), unique.end(), [](const auto &a, const auto &b) {
        const QVariant massA = a->property("Mass");
        const QVariant massB = b->property("Mass");
        // Masses 28 and 18 come out as 18, 28; if either channel has no mass, the pair is compared
        // by name.
        if (massA.isValid() && massB.isValid())
            return massA.toDouble() < massB.toDouble();
        return a->name() < b->name();
    });
    return unique;
}

void ChannelsMenu::resolveAndEmit()
{
    const auto channels = resolve();
    Q_EMIT channelsChanged(channels);
    Q_EMIT channelTextChanged();
}
