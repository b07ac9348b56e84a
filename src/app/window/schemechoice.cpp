/*
 * Decides which schemes a run may start, from the stored settings and the input channels of the
 * current session. refresh writes the outcome into the menu entries, and plan refreshes again and
 * reads it back from their ticks, so the menu and the run follow the same rule. The checks for
 * missing inputs answer with an empty string when the scheme can run, otherwise with the reason
 * shown to the user. The primary material submenus are rebuilt from the session's groups each time
 * the menu opens.
 */
#include "window/schemechoice.h"

#include "browser/browsersettings.h"
#include "browser/primarymaterial.h"
#include "browser/referencematerialchoice.h"
#include "channels/timeseriesdata.h"
#include "schemes/dataprocessor.h"
#include "schemes/primarynames.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "widgets/guardedcall.h"
#include "window/windowsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSignalBlocker>

namespace {

const char *const kTraceElementsText = "Trace Elements";
const char *const kUPbText = "U-Pb Geochronology";

// The entry ticked as stored when the scheme can run, else unticked, disabled and saying why.
void showAvailability(QAction *entry, const QString &title, bool stored, const QString &missing)
{
    // Unticking an entry for lack of inputs is not the user's choice, so no toggled signal may
    // reach a listener.
    const QSignalBlocker quiet(entry);
    entry->setEnabled(missing.isEmpty());
    entry->setChecked(missing.isEmpty() && stored);
    // With 238 as the only missing mass, the entry reads "U-Pb Geochronology (needs channels of
    // mass 238)".
    entry->setText(missing.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, missing));
    entry->setToolTip(missing);
}

// The reference-material groups that have a loaded material, as exclusive entries.
void fillPrimaryMenu(QMenu *menu, const QString &current, const std::function<void(const QString &)> &choose)
{
    menu->clear();
    auto *exclusive = new QActionGroup(menu);
    for (const QSharedPointer<SelectionGroup> &group :
         Session().data()->selectionGroups(SelectionGroup::sgReferenceMaterial)) {
        if (ReferenceMaterialChoice::materialOf(group).isEmpty())
            continue;
        const QString name = group->name();
        QAction *action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == current);
        exclusive->addAction(action);
        // Both are captured by value, because the action is triggered after the references passed
        // to this call have ended.
        QObject::connect(action, &QAction::triggered, menu, [choose, name] {
            guardedCall(QStringLiteral("SchemeChoice::primary"), [&] { choose(name); });
        });
    }
    if (menu->isEmpty())
        menu->addAction(SchemeChoice::tr("No reference-material group: right-click a group ▸ Setup ▸ Reference "
                                         "material"))
            ->setEnabled(false);
}

} // namespace

SchemeChoice::SchemeChoice(QMenu *menu, QAction *traceElements, QAction *uPb)
    : m_traceElements(traceElements), m_uPb(uPb)
{
    menu->addSeparator();
    m_tePrimary = menu->addMenu(tr("Trace elements primary material"));
    m_tePrimary->setObjectName(QStringLiteral("tracePrimaryMenu"));
    m_uPbPrimary = menu->addMenu(tr("U-Pb primary material"));
    m_uPbPrimary->setObjectName(QStringLiteral("uPbPrimaryMenu"));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
        guardedCall(QStringLiteral("SchemeChoice::aboutToShow"), [&] {
            refresh();
            fillPrimaryMenus();
        });
    });
    // Sets the entries right from the start, before the menu is first opened.
    refresh();
    fillPrimaryMenus();
    // An opened session's groups name the primaries it was saved with.
    QObject::connect(
        &Session(), &SessionManager::finishedSessionImport, menu,
        [] { guardedCall(QStringLiteral("SchemeChoice::restore"), [] { PrimaryMaterial::restoreFromGroups(); }); },
        Qt::QueuedConnection);
}

QString SchemeChoice::missingTraceElementsInputs()
{
    // One input other than TotalBeam is enough; no inputs at all, or TotalBeam alone, give the
    // reason.
    for (const QSharedPointer<TimeSeriesData> &channel :
         Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
        if (channel->name() != QLatin1String("TotalBeam"))
            return QString();
    return tr("needs input channels");
}

QString SchemeChoice::missingUPbInputs()
{
    QStringList missing;
    DataManager *data = Session().data();
    for (int mass : {206, 207, 238}) {
        try {
            // Only the exception matters, the channel found is dropped. With 207 alone present,
            // the list becomes 206 and 238 and the text "needs channels of mass 206, 238".
            data->timeSeriesByMass(TimeSeriesData::tsInput, mass, 0.2);
        } catch (const std::exception &) {
            missing << QString::number(mass);
        }
    }
    if (missing.isEmpty())
        return QString();
    return tr("needs channels of mass %1").arg(missing.join(QStringLiteral(", ")));
}

void SchemeChoice::refresh()
{
    QSettings *settings = Settings::instance();
    showAvailability(m_traceElements, tr(kTraceElementsText), Settings::TraceElementsEnabled(settings),
                     missingTraceElementsInputs());
    showAvailability(m_uPb, tr(kUPbText), Settings::UPbEnabled(settings), missingUPbInputs());
}

SchemeChoice::Plan SchemeChoice::plan()
{
    // The channels may have changed since the menu was last opened, and the ticks read below must
    // match them.
    refresh();
    QSettings *settings = Settings::instance();
    Plan plan;
    plan.traceElements = m_traceElements->isChecked();
    plan.uPb = m_uPb->isChecked();
    // After refresh a tick means setting and inputs together, so a scheme switched on but unticked
    // lacks inputs; one switched off gets no reason.
    if (Settings::TraceElementsEnabled(settings) && !plan.traceElements)
        plan.traceElementsSkipped = missingTraceElementsInputs();
    if (Settings::UPbEnabled(settings) && !plan.uPb)
        plan.uPbSkipped = missingUPbInputs();
    return plan;
}

void SchemeChoice::fillPrimaryMenus()
{
    const QString te = PrimaryNames::traceElements();
    // The entry carries only a name; the group is looked up in the session when it is clicked.
    fillPrimaryMenu(m_tePrimary, te, [](const QString &name) {
        PrimaryMaterial::choose(PrimaryMaterial::TraceElements, Session().data()->selectionGroup(name));
    });
    const QString upb = PrimaryNames::uPb();
    fillPrimaryMenu(m_uPbPrimary, upb, [](const QString &name) {
        PrimaryMaterial::choose(PrimaryMaterial::UPb, Session().data()->selectionGroup(name));
    });
}
