/*
 * Builds a modal form that turns an expression over the session's channels into a new channel.
 * open() wires OK to accept(), which asks about a name clash, evaluates the expression over the
 * map from variables(), passes the result to registerChannel() and closes the form. Only then does
 * the expression go into the stored history through withEntry(). An exception thrown before the
 * close leaves the form open for another try.
 */
#include "window/channelcreation.h"

#include "browser/calculator.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/guardedcall.h"
#include "window/creationdialog.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// The kinds whose names the replace question covers (the store's channel list leaves Temp out).
const TimeSeriesData::TimeSeriesTypes kListedKinds =
    TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput | TimeSeriesData::tsSpline;

} // namespace

void ChannelCreation::open()
{
    const CreationDialog::Form form = CreationDialog::create(m_window);
    auto *nameEdit = new QLineEdit(form.dialog);
    QComboBox *kindBox = CreationDialog::kindBox({{tr("Input"), TimeSeriesData::tsInput},
                                                  {tr("Intermediate"), TimeSeriesData::tsIntermediate},
                                                  {tr("Output"), TimeSeriesData::tsOutput}},
                                                 form.dialog);
    // kindBox() leaves the first entry current; index 1 makes Intermediate the starting choice.
    kindBox->setCurrentIndex(1);
    auto *expressionBox = new QComboBox(form.dialog);
    expressionBox->setEditable(true);
    const QVariantList history = Settings::CalculatorHistory(Settings::instance());
    // The history is kept newest first. Filling an empty combo box makes its first item current,
    // so the form opens with the latest expression already in the edit field.
    for (const QVariant &entry : history)
        expressionBox->addItem(entry.toMap().value(QStringLiteral("expression")).toString());
    form.layout->addRow(tr("Name"), nameEdit);
    form.layout->addRow(tr("Type"), kindBox);
    form.layout->addRow(tr("Expression"), expressionBox);
    QDialogButtonBox *buttons = CreationDialog::addButtons(form);
    QDialog *dialog = form.dialog;
    dialog->setFixedWidth(400);
    dialog->setWindowTitle(tr("Create channel"));
    QObject::connect(expressionBox, &QComboBox::textActivated, dialog,
                     [history, kindBox, nameEdit](const QString &text) {
                         // withEntry() keeps one entry per expression, so the loop needs no break
                         // to settle on one match.
                         for (const QVariant &item : history) {
                             const QVariantMap entry = item.toMap();
                             if (entry.value(QStringLiteral("expression")).toString() != text)
                                 continue;
                             // "type" holds a position in the kind box, not a TimeSeriesType: 2
                             // selects Output. Reordering the kinds above would make stored
                             // entries select a different kind.
                             kindBox->setCurrentIndex(entry.value(QStringLiteral("type")).toInt());
                             nameEdit->setText(entry.value(QStringLiteral("name")).toString());
                         }
                     });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, nameEdit, kindBox, expressionBox] {
        guardedCall(MI_ORIGIN, [&] { accept(dialog, nameEdit, kindBox, expressionBox); });
    });
    // The dialog deletes itself as exec() returns, so neither it nor its child widgets may be used
    // after this line.
    dialog->exec();
}

QMap<QString, QVariant> ChannelCreation::variables(const DataManager &data)
{
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression other(QStringLiteral("[^a-zA-Z0-9]"));
    QMap<QString, QVariant> values;
    for (const QSharedPointer<TimeSeriesData> &channel :
         data.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap())) {
        // Dereferencing into a value copies the samples, so an expression works on its own columns
        // and not on the store's vectors.
        const arma::vec column = *channel->data();
        // Spaces, slashes and underscores go too: "Final Pb206/U238" becomes the variable
        // FinalPb206U238. Inserting under a key that is already there replaces its value.
        values.insert(channel->name().remove(other), QVariant::fromValue(column));
    }
    return values;
}

QVariantList ChannelCreation::withEntry(QVariantList history, const QVariantMap &entry)
{
    // The texts are compared exactly, so "a+b" and "a + b" are two entries.
    const QString expression = entry.value(QStringLiteral("expression")).toString();
    // Runs from the back so that removing an entry does not shift those still to be visited.
    for (int i = history.size() - 1; i >= 0; --i)
        if (history.at(i).toMap().value(QStringLiteral("expression")).toString() == expression)
            history.removeAt(i);
    history.prepend(entry);
    // A new expression on a full history makes 16 entries and the oldest is dropped. A repeated
    // one goes from 15 to 14 to 15, and nothing else is lost.
    while (history.size() > HistoryLength)
        history.removeLast();
    return history;
}

void ChannelCreation::registerChannel(DataManager &data, const QString &name, TimeSeriesData::TimeSeriesType kind,
                                      arma::vec values)
{
    const QSharedPointer<arma::vec> time = data.indexTime();
    // The length is checked before anything is removed, so a result of the wrong size leaves the
    // store as it was. The exception reaches the user through the handler in accept().
    if (values.n_elem != time->n_elem)
        throw std::runtime_error(tr("the result has %1 points but the index time has %2")
                                     .arg(values.n_elem)
                                     .arg(time->n_elem)
                                     .toStdString());
    // The store replaces a channel of the same kind itself; those of the other kinds go here.
    for (const QSharedPointer<TimeSeriesData> &channel : data.timeSeriesList(kListedKinds, QVariantMap()))
        if (channel->name() == name && channel->type() != kind)
            data.removeTimeSeries(channel);
    // The channel shares the index-time vector with the store instead of copying it, while the
    // values are moved into a vector of their own; values must not be read after this.
    auto channel =
        QSharedPointer<TimeSeriesData>::create(name, kind, time, QSharedPointer<arma::vec>::create(std::move(values)));
    data.registerTimeSeries(kind, channel, true);
}

void ChannelCreation::accept(QDialog *dialog, QLineEdit *nameEdit, QComboBox *kindBox, QComboBox *expressionBox)
{
    try {
        const QString name = nameEdit->text();
        const auto kind = TimeSeriesData::TimeSeriesType(kindBox->currentData().toInt());
        const QString expression = expressionBox->currentText();
        DataManager *data = Session().data();
        // The question looks at channels of all types, and comes before the evaluation so that a
        // refusal costs no calculation.
        if (data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()).contains(name)) {
            const QMessageBox::StandardButton answer =
                QMessageBox::question(m_window, tr("Replace channel?"),
                                      tr("A channel named '%1' already exists. Do you want to replace it?").arg(name),
                                      QMessageBox::Yes | QMessageBox::No);
            // Anything but Yes returns to the open form with the input intact.
            if (answer != QMessageBox::Yes)
                return;
        }
        arma::vec values = Calculator::evaluate(expression, variables(*data));
        // An empty vector stands for an expression that could not be evaluated. A non-empty result
        // of the wrong length is caught later, in registerChannel().
        if (values.is_empty()) {
            QMessageBox::warning(m_window, tr("Calculator"),
                                 tr("There was a problem evaluating the expression. Please check the syntax and "
                                    "try again."),
                                 QMessageBox::Ok);
            return;
        }
        registerChannel(*data, name, kind, std::move(values));
        dialog->accept();
        // kindBox can still be read after dialog->accept(): the dialog is destroyed when exec()
        // returns, which is after this slot has finished. Recording comes last so that an
        // expression that failed never enters the history.
        const QVariantMap entry{{QStringLiteral("name"), name},
                                {QStringLiteral("type"), kindBox->currentIndex()},
                                {QStringLiteral("expression"), expression}};
        QSettings *settings = Settings::instance();
        // The history is read again here, so the entry is added to what is stored now and not to
        // the copy open() took.
        Settings::setCalculatorHistory(settings, withEntry(Settings::CalculatorHistory(settings), entry));
    } catch (const std::exception &e) {
        CreationDialog::showError(m_window, tr("Error creating channel: %1"), e, MI_ORIGIN);
    }
}
