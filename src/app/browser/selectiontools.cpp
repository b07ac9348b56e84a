/*
 * Carries out the selection tools of the data tree. Most of them first turn their selection and
 * group arguments into one list through selectionList and then loop over it. Deleting, moving and
 * copying go through commands pushed on the undo stack, whereas nudging, syncing and the standards
 * write straight to the objects. The two tools that set standards emit calibrationModified once,
 * after their last write, so that listeners meet the finished state.
 */
#include "browser/selectiontools.h"

#include "base/mpapplication.h"
#include "browser/browsersettings.h"
#include "browser/copyselectioncommand.h"
#include "browser/deleteselectioncommand.h"
#include "browser/deleteselectiongroupcommand.h"
#include "browser/moveselectioncommand.h"
#include "channels/timeseriesdata.h"
#include "helpers/timeoffset.h"
#include "log/log.h"
#include "records/importedlaserlogfile.h"
#include "records/laserlogsample.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "schemes/dataprocessor.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/stepforwardinterpolator.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "widgets/guardedcall.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QUndoStack>

#include <cmath>

namespace {

// The selection takes precedence over the group; with both null the list is empty and the callers'
// loops do nothing.
QList<QSharedPointer<Selection>> selectionList(const QSharedPointer<Selection> &selection,
                                               const QSharedPointer<SelectionGroup> &group)
{
    if (selection)
        return {selection};
    return group ? group->selections() : QList<QSharedPointer<Selection>>();
}

QStringList namesOf(const QList<QSharedPointer<Selection>> &list)
{
    QStringList names;
    for (const QSharedPointer<Selection> &s : list)
        names.append(s->name());
    return names;
}

// The grid start, start + step, ... up to the last value not beyond end.
arma::vec uniformGrid(double start, double end, double step)
{
    // Written as negated comparisons so that a NaN step, start or end also ends here: any
    // comparison with NaN is false.
    if (!(step > 0) || !(end >= start))
        return arma::vec();
    // For 0 to 10 in steps of 4, floor(2.5) + 1 = 3 points: 0, 4 and 8.
    const arma::uword n = arma::uword(std::floor((end - start) / step)) + 1;
    return start + step * arma::regspace<arma::vec>(0, double(n) - 1);
}

// Finds the laser-log sample through the selection's ImportId, which must have three parts
// separated by "||": the first is the log's path, the third the index of the sample in that log.
// Selections with another form of ImportId have no log sample to move and are left alone.
void moveLaserLogSample(const QSharedPointer<Selection> &selection, double shift)
{
    const QStringList parts = selection->property(QStringLiteral("ImportId")).toString().split(QStringLiteral("||"));
    if (parts.size() != 3)
        return;
    bool ok = false;
    int index = parts.at(2).toInt(&ok);
    // A third part that is not a number stands for the first sample.
    if (!ok)
        index = 0;
    // Compared as a QDir and not as text, so that two spellings of one path can still match.
    const QDir path(parts.at(0));
    for (const QSharedPointer<ImportedLaserLogFile> &file : Session().data()->importedLaserLogFiles()) {
        if (!file || !(file->filePath() == path))
            continue;
        const QList<QSharedPointer<LaserLogSample>> &samples = file->samples();
        if (index < 0 || index >= samples.size()) {
            qDebug() << "Sample sync: no laser-log sample" << index << "in" << parts.at(0);
            return;
        }
        const QSharedPointer<LaserLogSample> &sample = samples.at(index);
        sample->setStartTimestamp(sample->startTimestamp() + shift);
        sample->setEndTimestamp(sample->endTimestamp() + shift);
        // Comes after both times are set, so that the file's arrays are updated from the sample's
        // final span.
        file->updateArraysFromSamples();
        // The first log with this path ends the search, so the shift is applied once.
        return;
    }
}

} // namespace

void nudgeSelections(QWidget *view, QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group)
{
    auto *dialog = new QDialog(view);
    // The dialog is deleted as exec() returns, so neither it nor its child widgets may be used
    // after that call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Nudge selections"));
    auto *layout = new QFormLayout(dialog);
    auto *edit = new QLineEdit(dialog);
    layout->addRow(QStringLiteral("Nudge by (sec):"), edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addRow(buttons);
    // Fixed before the dialog opens and captured by value: the shared pointers keep these
    // selections alive until OK is handled.
    const QList<QSharedPointer<Selection>> list = selectionList(selection, group);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, edit, list] {
        bool ok = false;
        const double shift = edit->text().toDouble(&ok);
        // Text that is not a number moves nothing and leaves the dialog open for another try.
        if (!ok)
            return;
        for (const QSharedPointer<Selection> &s : list) {
            // Both times are read before either is written, so the length is kept: 100 to 130
            // nudged by -2.5 becomes 97.5 to 127.5.
            const double start = s->startTimestamp();
            const double end = s->endTimestamp();
            s->setStartTimestamp(start + shift);
            s->setEndTimestamp(end + shift);
        }
        dialog->accept();
    });
    dialog->exec();
}

// Puts the total beam on an even time grid, then compares a window of it around each selection
// with a box that is 1 inside the selection and 0 outside. The offset found between the two is
// added to both ends of the selection, so its length stays the same.
void syncSamples(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group)
{
    DataManager *data = Session().data();
    const QSharedPointer<TimeSeriesData> beam =
        data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    const arma::vec t = *beam->time();
    // The median ignores the few long gaps between files: times 0, 1, 2, 3, 60, 61 have steps 1,
    // 1, 1, 57, 1 and so a median of 1.
    const double tRes = arma::median(arma::vec(arma::diff(t)));
    qDebug() << "Doing sample sync with a resolution factor of" << 1 << "and tRes of " << tRes;
    const arma::vec grid = uniformGrid(t(0), t(t.n_elem - 1), tRes);
    // A copy, so replacing NaN by 0 does not touch the channel's own data. A NaN left in would
    // spread through the sums of the matching.
    arma::vec signal = *beam->data();
    signal.replace(arma::datum::nan, 0.0);
    const StepForwardInterpolator step(t, signal);
    const arma::vec resampled = step.eval(grid);

    QSettings *settings = Settings::instance();
    const bool favourStart = Settings::SampleSyncFavorStart(settings);
    const double cutoff = Settings::SampleSyncCutoff(settings);
    const double range = Settings::SampleSyncSearchRange(settings);

    for (const QSharedPointer<Selection> &s : selectionList(selection, group)) {
        const double start = s->startTimestamp();
        const double end = s->endTimestamp();
        // The search range is added on both sides: a selection from 100 to 130 with a range of 10
        // looks at 90 to 140.
        const arma::uvec window = arma::find(grid >= start - range && grid <= end + range);
        arma::vec y = resampled.elem(window);
        const arma::vec tw = grid.elem(window);
        if (favourStart && !y.is_empty()) {
            // The zeros must come before the ones. With a cutoff of 1000 the other order would
            // first write ones, which are themselves below 1000 and would then be zeroed too.
            y.elem(arma::find(y < cutoff)).zeros();
            y.elem(arma::find(y > cutoff)).ones();
            // A falling weight makes early signal count for more than late signal: five points get
            // 1.0, 0.8, 0.6, 0.4 and 0.2. A single point gets 0.2, the end of the ramp.
            y %= y.n_elem == 1 ? arma::vec{0.2} : arma::linspace<arma::vec>(1.0, 0.2, y.n_elem);
        }
        // Spaced by tRes like the beam's grid, so that the two series can be compared. For 100 to
        // 130, a range of 10 and a step of 1, this gives 51 points, of which 31 are 1 in the box.
        const arma::vec model = uniformGrid(start - range, end + range, tRes);
        const arma::vec box = arma::conv_to<arma::vec>::from(model >= start && model <= end);
        const double shift = MireloHelpers::timeOffset(tw, y, model, box);
        // Adding a NaN or infinite shift would destroy the selection's times, so this one is
        // skipped and the loop goes on with the next.
        if (!std::isfinite(shift)) {
            qDebug() << "Sample sync: no match for" << s->name() << "- left where it is";
            continue;
        }
        s->setStartTimestamp(start + shift);
        s->setEndTimestamp(end + shift);
        // The log sample gets the same shift, which keeps its distance from the selection.
        moveLaserLogSample(s, shift);
    }
}

void deleteSelections(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group)
{
    // Cancel is the default button, so pressing Enter by reflex deletes nothing.
    if (QMessageBox::question(nullptr, QString(),
                              QStringLiteral("Are you sure you want to delete the chosen selection(s)?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (selection) {
        qDebug() << "Deleting selection" << selection->name();
        // Pushing runs the command's redo at once and hands its ownership to the stack, so the
        // deletion has happened when this line returns.
        undoStack()->push(new DeleteSelectionCommand(group, selection, nullptr));
    } else if (group) {
        qDebug() << "Deleting selection group" << group->name();
        undoStack()->push(new DeleteSelectionGroupCommand(group, nullptr));
    }
}

void moveOrCopySelections(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> group, QWidget *view,
                          bool move)
{
    const QList<QSharedPointer<Selection>> list = selectionList(selection, group);
    qDebug() << "Moving selections" << namesOf(list);
    if (list.isEmpty())
        return;
    const QString verb = move ? QStringLiteral("Move") : QStringLiteral("Copy");
    DataManager *data = Session().data();
    const QStringList names = data->selectionGroupNames();
    // indexOf gives -1 for a name that is not listed; the max turns that into the first entry.
    const int current = group ? std::max(0, int(names.indexOf(group->name()))) : 0;
    bool ok = false;
    const QString choice =
        QInputDialog::getItem(view, QStringLiteral("%1 selections").arg(verb),
                              QStringLiteral("%1 selections to group").arg(verb), names, current, false, &ok);
    if (!ok || choice.isEmpty())
        return;
    const QSharedPointer<SelectionGroup> target = data->selectionGroup(choice);
    // The commands made below are given this one as parent, which owns them, runs them in the
    // order they were made and undoes them in reverse. Only the parent is pushed, hence the single
    // undo entry.
    auto *parent = new QUndoCommand(QStringLiteral("%1 selections to group").arg(verb));
    for (const QSharedPointer<Selection> &s : list) {
        if (move)
            new MoveSelectionCommand(s, target, 0, 0, parent);
        else
            new CopySelectionCommand(s, target, 0, 0, parent);
    }
    undoStack()->push(parent);
}

// The group must not be null. Its name is stored both as the scheme's setting and as a property of
// the input channels, so the two agree when the signal goes out.
void useAsTraceElementsPrimary(QSharedPointer<SelectionGroup> group)
{
    qDebug() << "Making " << group->name() << " the primary RM for trace elements";
    DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), group->name());
    const auto inputs = Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    for (const QSharedPointer<TimeSeriesData> &channel : inputs)
        channel->setProperty("External standard", group->name());
    emit Session().calibrationModified();
}

// Where there is nothing to look up (another type of group, an unknown material, no result for the
// element), the function returns early and the text in the value field stays as it was.
void fillInternalStandardValue(QSharedPointer<SelectionGroup> group, QComboBox *channels, QComboBox *units,
                               QLineEdit *value)
{
    if (!group || group->type() != SelectionGroup::sgReferenceMaterial)
        return;
    const QSharedPointer<TimeSeriesData> channel =
        Session().data()->timeSeries(channels->currentText(), TimeSeriesData::AllTimeSeriesTypes);
    const QString element = channel->property("Element").toString();
    ReferenceMaterial *material = Session().RMs()->referenceMaterial(group->name());
    if (!material || !material->hasResult(element))
        return;
    const auto chosen = Result::Units(units->currentData().toInt());
    // At most six significant digits: 12.3456789 is shown as 12.3457.
    value->setText(QString::number(material->result(element)->valueInUnits(chosen), 'g', 6));
}

void setInternalStandard(QWidget *view, QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection)
{
    QDialog dialog(view);
    dialog.setWindowTitle(QStringLiteral("Internal standard for group"));
    auto *layout = new QFormLayout(&dialog);
    auto *channels = new QComboBox(&dialog);
    channels->addItems(Session().data()->channelList(TimeSeriesData::tsInput, QString()));
    auto *units = new QComboBox(&dialog);
    const QMetaEnum keys = QMetaEnum::fromType<Result::Units>();
    // The enum value travels as the item's data, so reading the choice back does not depend on the
    // position in the list.
    for (int i = 0; i < keys.keyCount(); ++i)
        units->addItem(QString::fromLatin1(keys.key(i)), QVariant::fromValue(Result::Units(keys.value(i))));
    units->setCurrentIndex(units->findText(QStringLiteral("wtpc")));
    auto *value = new QLineEdit(&dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(QStringLiteral("Channel"), channels);
    layout->addRow(QStringLiteral("Units"), units);
    layout->addRow(QStringLiteral("Value"), value);
    layout->addRow(buttons);

    const auto fill = [group, channels, units, value] { fillInternalStandardValue(group, channels, units, value); };
    // Later fills are started by Qt signals, and an exception must not pass through Qt's event
    // handling, so they run inside guardedCall. The first fill below is called directly.
    const auto guardedFill = [fill] { guardedCall(MI_ORIGIN, fill); };
    // A first failure (no such material, no channel) ends the tool before the dialog shows.
    fill();
    // Connected only after the boxes are filled and the units preset, so that the setup itself
    // does not start a fill.
    QObject::connect(channels, &QComboBox::currentTextChanged, &dialog, guardedFill);
    QObject::connect(units, &QComboBox::currentTextChanged, &dialog, guardedFill);

    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A value that is no number is not stored: the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, value] {
        bool ok = false;
        value->text().toDouble(&ok);
        if (ok)
            dialog.accept();
    });
    dialog.restoreGeometry(Settings::InternalStandardGeometry(Settings::instance()));
    const int answer = dialog.exec();
    // Saved before the answer is looked at, so the window's size and place are remembered after
    // Cancel as well.
    Settings::setInternalStandardGeometry(Settings::instance(), dialog.saveGeometry());
    if (answer != QDialog::Accepted)
        return;

    const QString channel = channels->currentText();
    bool unitsOk = false;
    const int unitsValue = units->currentData().toInt(&unitsOk);
    // Without a current units entry the data is an invalid QVariant and toInt reports failure; ppt
    // is used then.
    const auto chosen = unitsOk ? Result::Units(unitsValue) : Result::ppt;
    // Needs no check of its own, since the dialog can be accepted only when this same conversion
    // has succeeded.
    const double number = value->text().toDouble();
    const QList<QSharedPointer<Selection>> list = selectionList(selection, group);
    qDebug() << "Setting internal standard for " << namesOf(list) << " to " << channel << number
             << keys.valueToKey(chosen);
    for (const QSharedPointer<Selection> &s : list) {
        s->setProperty(QStringLiteral("Internal element"), channel);
        s->setProperty(QStringLiteral("Internal units"), QVariant::fromValue(chosen));
        s->setProperty(QStringLiteral("Internal value"), number);
    }
    emit Session().calibrationModified();
}
