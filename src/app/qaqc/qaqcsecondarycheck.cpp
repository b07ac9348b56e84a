/*
 * Compares the measured mean of each output channel with the accepted value of a reference
 * material and reports the differences as a plot and a table. A run has two stages: runCheck
 * collects one record per channel and draws the plot, then updateReport turns the records into
 * HTML, messages and a status. The second stage can run alone, as after loading settings, and then
 * works on the records and plot of the last run. When there is nothing to check, a stored reason
 * takes the place of the table and the status is NotRun. The settings form writes each change back
 * to the module, which normally starts a new run.
 */
#include "qaqc/qaqcsecondarycheck.h"

#include "log/log.h"
#include "log/logentry.h"
#include "qaqc/qaqcsecondaryexceptionstablemodel.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "runoutcomes.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/comboboxdelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The names down to kMaskBelowLOD are keys of the module's settings, and some also serve as object
// names in the form. The last one is a QSettings key for the folder used by the file dialogs.
const QString kRefMat = QStringLiteral("RefMat");
const QString kAccuracyAlarm = QStringLiteral("Default Accuracy Alarm Value");
const QString kAccuracyWarning = QStringLiteral("Default Accuracy Warning Value");
const QString kVariationAlarm = QStringLiteral("Default Variation Alarm Value");
const QString kVariationWarning = QStringLiteral("Default Variation Warning Value");
const QString kExceptions = QStringLiteral("exceptions");
const QString kMaskBelowLOD = QStringLiteral("MaskBelowLOD");
const QString kSettingsPath = QStringLiteral("paths/lastqaqcsettingspath");

// The two words between asterisks are placeholders that updateReport replaces with colours of the
// current palette.
const char kStyle[] =
    "     <head>     <style>     #data {         border-collapse: collapse;         border-style: solid;         "
    "border-color: #ddd;         border-width: 1px;         padding: 8px;         width: 100%;     }     #data td { "
    "        border-width: 1px;         padding: 8px;    }    #data th {         padding-top: 12px;         "
    "padding-bottom: 12px;         padding-left: 12px;         padding-right: 12px;         text-align: left;       "
    "  background-color: *headerbkcolor*;         color: *textColor*;     }    </style>     </head>    <body>      ";

// The ten headings must stay in the order in which updateReport adds the cells of a row.
const char kHeaderRow[] =
    "<tr><th><b>Channel</b></th><th><b>Element</b></th><th><b>Measured</b></th><th><b>Accepted</b></th><th><b>% "
    "Diff</b></th><th><b>Variation (%RSD)</b></th><th><b>Minimum</b></th><th><b>Maximum</b></th><th><b>&#60; "
    "LOD</b></th><th><b>Calibrant</b></th></tr>";

// Written without spaces, for example rgb(10,20,30), because the export's pattern for turning cell
// text black matches only this form.
QString rgbText(const QColor &c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Read from the palette at each call, so the next report follows a change of theme.
QString textColour()
{
    return rgbText(QApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

// The levels of one channel: accuracy warning and alarm, variation warning and alarm.
struct Levels
{
    // The order of the fields matters: updateReport fills them by position. All four are
    // percentages.
    double accuracyWarning;
    double accuracyAlarm;
    double variationWarning;
    double variationAlarm;
};

// Before any settings file has been saved or loaded, the dialogs start in the home folder.
QString startFolder()
{
    return QSettings().value(kSettingsPath, QDir::homePath()).toString();
}

MireloPlugin::PluginMetaData secondaryCheckMetaData()
{
    return MireloPlugin::PluginMetaData(MireloPlugin::QAQC, QStringLiteral("Secondary Check"),
                                        QStringLiteral("Checks all elements of a given reference material"),
                                        QStringLiteral("1.0"), QStringLiteral("mirelo-plenar developers"), QString(),
                                        QStringLiteral("None"), QString(), QString(), true, false, true);
}

} // namespace

QAQCSecondaryCheck::QAQCSecondaryCheck() : QAQCModule(), PluginInterface(secondaryCheckMetaData())
{
    // A placeholder, not a material: until one is chosen, a run normally ends with the message
    // that this name has no group in the session.
    m_settings.insert(kRefMat, QStringLiteral("---"));
    m_settings.insert(kAccuracyAlarm, 20);
    m_settings.insert(kAccuracyWarning, 15);
    m_settings.insert(kVariationAlarm, 30);
    m_settings.insert(kVariationWarning, 25);
    m_settings.insert(kExceptions, QVariantMap());
    m_settings.insert(kMaskBelowLOD, true);

    // The plot has no parent widget, since the module is none itself, so the destructor deletes
    // it. The graph and the lines belong to the plot and go with it.
    m_plot = new QCustomPlot();
    m_plot->axisRect()->setupFullAxesBox(true);
    m_graph = m_plot->addGraph();
    m_graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
    for (int i = 0; i < 2; ++i) {
        m_alarmLines[i] = new QCPItemLine(m_plot);
        m_warningLines[i] = new QCPItemLine(m_plot);
    }
    m_ticker = QSharedPointer<QCPAxisTickerText>::create();
}

QAQCSecondaryCheck::~QAQCSecondaryCheck()
{
    delete m_plot;
}

QString QAQCSecondaryCheck::name()
{
    return m_metaData.name;
}

QObject *QAQCSecondaryCheck::newInstance()
{
    // The new module starts from the default settings, not from those of this one.
    return new QAQCSecondaryCheck();
}

// A missing key is added with an invalid value, which callers then read as 0, false or empty.
QVariant QAQCSecondaryCheck::setting(const QString &key)
{
    if (!m_settings.contains(key))
        m_settings.insert(key, QVariant());
    return m_settings.value(key);
}

// Orders channel names by the first number that directly follows letters: "Al27_ppm" gives 27 and
// comes before "Pb206_ppm" with 206. Names without such a number count as 0 and come first.
bool QAQCSecondaryCheck::compareResults(const QString &a, const QString &b)
{
    static const QRegularExpression mass(QStringLiteral("[A-Za-z]+(\\d+)"));
    auto massOf = [](const QString &name) {
        const QRegularExpressionMatch m = mass.match(name);
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    };
    return massOf(a) < massOf(b);
}

// The plot and the table both take their order from here, so the points and the rows correspond.
QStringList QAQCSecondaryCheck::sortedChannels() const
{
    QStringList keys = m_results.keys();
    std::sort(keys.begin(), keys.end(), &QAQCSecondaryCheck::compareResults);
    return keys;
}

// Averages the limits of detection of the group's selections and leaves out those that are not
// finite: 0.2, NaN and 0.4 give 0.3. Without a finite limit the result is NaN, and the comparisons
// in runCheck then count the channel as not below its limit.
double QAQCSecondaryCheck::meanLOD(const QSharedPointer<SelectionGroup> &group,
                                   const QSharedPointer<TimeSeriesData> &channel)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < group->count(); ++i) {
        const double lod = Session().results()->result(group->selection(i), channel).LOD_Longerich();
        if (std::isfinite(lod)) {
            sum += lod;
            ++count;
        }
    }
    return count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
}

void QAQCSecondaryCheck::addMessage(const QString &text, int level, const QDateTime &time)
{
    QAQCMessage message;
    message.text = text;
    message.level = level;
    message.time = time;
    m_messages << message;
}

void QAQCSecondaryCheck::run()
{
    try {
        runCheck();
    } catch (const std::exception &e) {
        // What the core throws on a look-up the check did not expect ends the run as failed.
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        addMessage(QString::fromUtf8(e.what()), ErrorMessage, QDateTime::currentDateTime());
        m_status = Error;
        // Listeners still learn that the run has ended; without this signal a panel would show no
        // outcome.
        emit finished(Error);
    }
}

// Gathers the records, draws the plot and ends in updateReport on each path that does not throw,
// either directly or through reportNothingToCheck. Old messages, report and records are cleared
// first, so an early end cannot show the findings of an earlier run.
void QAQCSecondaryCheck::runCheck()
{
    // A setting that holds a single string reads as a list of one name.
    const QStringList names = setting(kRefMat).toStringList();
    const double alarm = setting(kAccuracyAlarm).toDouble();
    const double warning = setting(kAccuracyWarning).toDouble();
    const bool mask = setting(kMaskBelowLOD).toBool();

    clearMessages();
    clearReport();

    const QPen alarmPen(Qt::red, 1, Qt::SolidLine);
    const QPen warningPen(Qt::red, 1, Qt::DashLine);
    for (int i = 0; i < 2; ++i) {
        // Each level gets one line above and one below zero: an alarm level of 20 is drawn at +20
        // and -20. The lines show the default levels, not the exceptions of single channels.
        const double sign = i == 0 ? 1.0 : -1.0;
        m_alarmLines[i]->start->setCoords(0, sign * alarm);
        m_alarmLines[i]->end->setCoords(100, sign * alarm);
        m_alarmLines[i]->setPen(alarmPen);
        m_warningLines[i]->start->setCoords(0, sign * warning);
        m_warningLines[i]->end->setCoords(100, sign * warning);
        m_warningLines[i]->setPen(warningPen);
    }

    m_results.clear();
    // A reason left from an earlier run would make updateReport suppress the new table.
    m_nothingReason.clear();

    DataManager *data = Session().data();
    if (data->timeSeriesList(TimeSeriesData::tsOutput, QVariantMap()).isEmpty()) {
        MiLog().information(QStringLiteral("QAQC module Secondary Ref Mat Check was run, but no output channels were "
                                           "available. Have you run a DRS yet?"));
        reportNothingToCheck(RunOutcomes::nothingToCheck(QStringLiteral("Trace Elements Next"), tr("trace-elements")));
        return;
    }

    const QStringList groups = data->selectionGroupNames();
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    // One name with both a group and a material is enough to go on; the loop below skips names
    // whose look-up fails.
    const bool valid = std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return groups.contains(name) && materials.contains(name);
    });
    if (!valid) {
        // An empty string as the setting gives a list with one empty name, so both forms of
        // "nothing chosen" are tested.
        reportNothingToCheck(
            names.isEmpty() || names.value(0).isEmpty()
                ? tr("No results to check: choose a reference material in the module's settings")
                : tr("No results to check: the reference material (%1) chosen has no group in this session")
                      .arg(names.join(QStringLiteral(", "))));
        return;
    }

    for (const QString &name : names) {
        // The graph must be empty before the points are added further down. At least one name got
        // this far, so this is reached.
        m_graph->data()->clear();
        ReferenceMaterial *material = nullptr;
        QSharedPointer<SelectionGroup> group;
        try {
            material = Session().RMs()->referenceMaterial(name);
            group = data->selectionGroup(name);
        } catch (const std::exception &e) {
            // A failed look-up costs only this name; the remaining materials are still checked.
            qDebug().noquote() << e.what();
            MiLog().debug(QString::fromUtf8(e.what()));
            continue;
        }
        for (const Result *result : *material->results()) {
            const double accepted = result->valueInUnits(Result::ppm);
            // Channels are matched by their Element property, so one element can yield several
            // channels, each with its own record.
            const auto channels = data->timeSeriesList(TimeSeriesData::tsOutput,
                                                       QVariantMap{{QStringLiteral("Element"), result->name()}});
            for (const auto &channel : channels) {
                const GroupStatsStruct stats = Session().results()->groupStats(
                    group, channel, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
                SecondaryCheckResult record;
                record.element = result->name();
                record.measured = stats.average;
                record.accepted = accepted;
                // The sign is kept: 46 measured against 40 accepted gives 15, and 34 gives -15.
                // The levels are later compared with the magnitude.
                record.percentDiff = (record.measured - accepted) * 100.0 / accepted;
                // The uncertainty, requested above as TwoSDabsolute, as a percentage of the mean:
                // 6 on a mean of 40 gives 15.
                record.variation = stats.uncertainty * 100.0 / record.measured;
                record.minimum = stats.minimum;
                record.maximum = stats.maximum;
                record.calibrant = channel->property("Reference Material").toString();
                // A model calibration also names its channels and its fit, joined by semicolons
                // into the one text that the Calibrant column shows.
                if (record.calibrant == QLatin1String("Model"))
                    record.calibrant += QLatin1Char(';') + channel->property("ModelChannels").toString() +
                                        QLatin1Char(';') + channel->property("ModelFitType").toString();
                const double lod = meanLOD(group, channel);
                // Either value under the limit is enough: with a mean limit of 0.5, 0.6 measured
                // and 0.3 accepted, the channel counts as below.
                record.belowLOD = lod > record.measured || lod > accepted;
                // Records are keyed by channel name, so a channel that matches again for a later
                // material replaces its earlier record.
                m_results.insert(channel->name(), record);
            }
        }
    }

    if (m_results.isEmpty()) {
        reportNothingToCheck(
            tr("No results to check: no output channel holds an element of %1").arg(names.join(QStringLiteral(", "))));
        return;
    }

    const QStringList keys = sortedChannels();
    QVector<double> ticks;
    QVector<QString> labels;
    double largest = 0.0;
    for (int i = 0; i < keys.size(); ++i) {
        const SecondaryCheckResult &record = m_results[keys.at(i)];
        ticks << i;
        labels << keys.at(i);
        if (record.belowLOD && mask) {
            // NaN keeps the channel's place and label on the axis but draws no point, and the
            // value does not count towards the y range. Masking affects the plot alone; the table
            // still lists and judges the channel.
            m_graph->addData(i, std::numeric_limits<double>::quiet_NaN());
        } else {
            m_graph->addData(i, record.percentDiff);
            if (std::fabs(record.percentDiff) > largest)
                largest = std::fabs(record.percentDiff);
        }
    }

    // The ticker is kept between runs and addTicks only adds, so the labels of the last run have
    // to go first.
    m_ticker->clear();
    m_ticker->addTicks(ticks, labels);
    m_plot->xAxis->setTicker(m_ticker);
    m_plot->xAxis->setTickLabelRotation(90);
    m_plot->xAxis->setSubTicks(false);
    QFont font = m_plot->xAxis->tickLabelFont();
    font.setPointSize(9);
    m_plot->xAxis->setTickLabelFont(font);
    m_plot->xAxis->rescale();
    // Channels sit at 0, 1, 2 and so on, and half a step is left free on both sides: three
    // channels give -0.5 to 2.5.
    m_plot->xAxis->setRange(-0.5, keys.size() - 0.5);
    m_plot->yAxis->rescale();
    // Keeps zero in the middle with a tenth to spare: a largest difference of 20 gives -22 to 22.
    // Only the points count, so with a largest difference of 5 the level lines at 15 and 20 lie
    // outside the view.
    m_plot->yAxis->setRange(-1.1 * largest, 1.1 * largest);
    m_plot->yAxis->setLabel(QStringLiteral("Difference From Accepted (%)"));

    // Comes last because the report takes a picture of the plot as it stands.
    updateReport();
}

// The text goes into the HTML as it is, so callers escape names first. An empty colour stands for
// the palette's text colour. Both values are filled in by one call of arg, so a percent sign with
// a digit inside the text is not taken for a place marker.
void QAQCSecondaryCheck::addCell(const QString &text, const QString &colour)
{
    pushHtml(QStringLiteral("<td style=\"color:%1\">%2</td>").arg(colour.isEmpty() ? textColour() : colour, text));
}

// Judges the magnitude of a value, records a message and raises the status if needed, and returns
// the colour for the cell, empty when there is no finding. With 15 and 20 as levels, 15 passes,
// -17 is orange and 20 is red: the warning level itself still passes, the alarm level does not.
// NaN fails both comparisons and gives no finding.
QString QAQCSecondaryCheck::checkLevels(const QString &channel, double value, double warning, double alarm,
                                        const QString &warningText, const QString &alarmText, const QDateTime &time)
{
    const double magnitude = std::fabs(value);
    if (warning < magnitude && magnitude < alarm) {
        // Relies on the status values rising with severity, so that a warning in a later row does
        // not replace an alert from an earlier one.
        if (m_status < SuccessWithWarnings)
            m_status = SuccessWithWarnings;
        addMessage(warningText.arg(channel, QString::number(value), QString::number(warning)), WarningMessage, time);
        return QStringLiteral("orange");
    }
    if (magnitude >= alarm) {
        m_status = SuccessWithAlerts;
        addMessage(alarmText.arg(channel, QString::number(value), QString::number(alarm)), AlertMessage, time);
        return QStringLiteral("red");
    }
    return QString();
}

// Keeps the reason in the module, so that a later updateReport without a run repeats it; runCheck
// clears it.
void QAQCSecondaryCheck::reportNothingToCheck(const QString &reason)
{
    m_nothingReason = reason;
    updateReport();
}

// Rebuilds messages, status and HTML from the stored records without measuring anything again.
// Both outcomes emit finished before reportChanged, and by then the messages and the status are
// complete, since a listener may read them in its handler.
void QAQCSecondaryCheck::updateReport()
{
    // An empty table is no pass: the report says why there is nothing to check.
    if (m_results.isEmpty() && m_nothingReason.isEmpty())
        m_nothingReason = RunOutcomes::nothingToCheck(QStringLiteral("Trace Elements Next"), tr("trace-elements"));
    if (!m_nothingReason.isEmpty()) {
        clearReport();
        clearMessages();
        m_status = NotRun;
        addMessage(m_nothingReason, WarningMessage, QDateTime::currentDateTime());
        // Escaped because the reason can contain material names from the settings.
        pushHtml(QStringLiteral("<p>%1</p>").arg(m_nothingReason.toHtmlEscaped()));
        emit finished(m_status);
        emit reportChanged(m_html);
        return;
    }
    const QString refMat = setting(kRefMat).toString();
    const Levels defaults{setting(kAccuracyWarning).toDouble(), setting(kAccuracyAlarm).toDouble(),
                          setting(kVariationWarning).toDouble(), setting(kVariationAlarm).toDouble()};
    const QVariantMap exceptions = setting(kExceptions).toMap();

    clearReport();
    // Each report states the findings of its own table only.
    clearMessages();
    // Starts from a pass; checkLevels can only make it worse while the rows are written.
    m_status = Success;

    const QPalette palette = QApplication::palette();
    const QString header = rgbText(palette.color(QPalette::Active, QPalette::Highlight));
    pushHtml(QString::fromLatin1(kStyle)
                 .replace(QStringLiteral("*headerbkcolor*"), header)
                 .replace(QStringLiteral("*textColor*"), textColour()));
    pushHtml(QStringLiteral("<h1>%1</h1>").arg(refMat.toHtmlEscaped()));
    pushHtml(QStringLiteral("<p>"));
    // Drawn at a fixed size, so the picture does not depend on the plot ever being shown on
    // screen.
    pushFigure(m_plot->toPixmap(850, 425, 1.0));
    pushHtml(QStringLiteral("</p><br>"));
    pushHtml(QStringLiteral("<table id=\"data\">"));
    pushHtml(QString::fromLatin1(kHeaderRow) + QLatin1Char('\n'));

    const QString red = QStringLiteral("red");

    double sum = 0.0;
    for (const QString &channel : sortedChannels()) {
        const SecondaryCheckResult record = m_results.value(channel);
        Levels levels = defaults;
        // An exception lists accuracy warning and alarm, then variation warning and alarm. An
        // entry of "5" and "10" changes accuracy alone and leaves the variation at its defaults; a
        // list of three is treated like one of two, and a shorter one is ignored.
        const QStringList entry = exceptions.value(channel).toStringList();
        if (entry.size() >= 2) {
            levels.accuracyWarning = entry.at(0).toDouble();
            levels.accuracyAlarm = entry.at(1).toDouble();
        }
        if (entry.size() >= 4) {
            levels.variationWarning = entry.at(2).toDouble();
            levels.variationAlarm = entry.at(3).toDouble();
        }

        pushHtml(QStringLiteral("<tr>"));
        addCell(channel.toHtmlEscaped(), QString());
        addCell(record.element.toHtmlEscaped(), QString());
        addCell(QString::number(record.measured, 'g', 6), QString());
        addCell(QString::number(record.accepted, 'g', 6), QString());
        // Taken once per row, so the accuracy and variation messages of a channel carry the same
        // time.
        const QDateTime time = QDateTime::currentDateTime();

        // The check runs while its cell is being built: its return value colours the cell, and as
        // a side effect it adds the message and updates the status.
        addCell(QString::number(record.percentDiff, 'f', 2),
                checkLevels(channel, record.percentDiff, levels.accuracyWarning, levels.accuracyAlarm,
                            QStringLiteral("%1 had a percentage difference from the accepted value (%2%) greater "
                                           "than the warning threshold amount of %3%."),
                            QStringLiteral("%1 had a percentage difference from the accepted value (%2%) greater "
                                           "than the alert threshold amount of %3%."),
                            time));
        addCell(QString::number(record.variation, 'f', 2),
                checkLevels(channel, record.variation, levels.variationWarning, levels.variationAlarm,
                            QStringLiteral("%1 results had a variation (%2% RSD) greater than the warning threshold "
                                           "amount of %3% RSD."),
                            QStringLiteral("%1 results had a variation (%2% RSD) greater than the alarm threshold "
                                           "amount of %3% RSD."),
                            time));

        addCell(QString::number(record.minimum, 'g', 6), QString());
        addCell(QString::number(record.maximum, 'g', 6), QString());
        addCell(record.belowLOD ? QStringLiteral("Yes") : QStringLiteral("No"), record.belowLOD ? red : QString());
        addCell(record.calibrant.toHtmlEscaped(), QString());
        pushHtml(QStringLiteral("</tr>"));
        // Magnitudes are added so that opposite signs do not cancel: -10 and 5 give 15. Channels
        // below the limit of detection are included.
        sum += std::fabs(record.percentDiff);
    }
    pushHtml(QStringLiteral("<tr></tr>"));
    pushHtml(QStringLiteral("<tr><td style=\"text-weight=bold\">Sum of Abs % Diffs</td><td></td><td></td><td></td>"
                            "<td>%1</td></tr>")
                 .arg(sum));
    pushHtml(QStringLiteral("</table>"));

    emit finished(m_status);
    emit reportChanged(m_html);
}

// Stores the value in every case, but runs the check only when isPTAction is false.
void QAQCSecondaryCheck::changeSetting(const QString &key, const QVariant &value)
{
    m_settings.insert(key, value);
    if (!isPTAction())
        run();
}

// Builds a new form at each call, without a parent, for the caller to place. The controls are
// filled before their signals are connected, so opening the form changes no setting and starts no
// run.
QWidget *QAQCSecondaryCheck::settingsWidget()
{
    const QString refMat = setting(kRefMat).toString();
    const double alarm = setting(kAccuracyAlarm).toDouble();
    const double warning = setting(kAccuracyWarning).toDouble();
    const double variationAlarm = setting(kVariationAlarm).toDouble();
    const double variationWarning = setting(kVariationWarning).toDouble();
    const QVariantMap exceptions = setting(kExceptions).toMap();
    const bool mask = setting(kMaskBelowLOD).toBool();

    auto *form = new QWidget();
    auto *layout = new QVBoxLayout(form);

    auto *materialRow = new QHBoxLayout();
    auto *materials = new QComboBox(form);
    materials->setObjectName(QStringLiteral("refMatComboBox"));
    materials->setToolTip(tr("Select the reference material"));
    for (ReferenceMaterial *material : Session().RMs()->referenceMaterials())
        materials->addItem(material->property("Name").toString());
    // A name that is not in the list, such as the initial "---", leaves the box on its first
    // entry, while the setting stays as it is until the user picks one.
    const int current = materials->findText(refMat);
    if (current >= 0)
        materials->setCurrentIndex(current);
    auto *fileButton = new QToolButton(form);
    fileButton->setObjectName(QStringLiteral("settingsFileButton"));
    fileButton->setPopupMode(QToolButton::InstantPopup);
    auto *fileMenu = new QMenu(fileButton);
    QAction *saveAction = fileMenu->addAction(tr("Save Settings"));
    QAction *loadAction = fileMenu->addAction(tr("Load Settings"));
    fileButton->setMenu(fileMenu);
    materialRow->addWidget(materials, 1);
    materialRow->addWidget(fileButton);
    layout->addLayout(materialRow);

    // The key doubles as the object name of the box. The box keeps Qt's default range of 0 to
    // 99.99 with two decimals, to which setValue limits the value shown.
    auto addLevel = [&](const QString &label, double value, const QString &tooltip, const QString &key) {
        auto *row = new QHBoxLayout();
        row->addWidget(new QLabel(label, form));
        auto *box = new QDoubleSpinBox(form);
        box->setObjectName(key);
        box->setValue(value);
        box->setToolTip(tooltip);
        row->addWidget(box);
        layout->addLayout(row);
        return box;
    };
    QDoubleSpinBox *alarmBox =
        addLevel(tr("Default alarm value (%): "), alarm,
                 tr("If the average measured value is beyond this value, an error will "
                    "recorded (red values in table). This is the solid dashed line in the plot."),
                 kAccuracyAlarm);
    QDoubleSpinBox *warningBox = addLevel(tr("Default warning value (%): "), warning,
                                          tr("If the average measured value is beyond this value, a warning will "
                                             "recorded (yellow values in table). This is the red dashed line in the "
                                             "plot."),
                                          kAccuracyWarning);
    QDoubleSpinBox *variationAlarmBox =
        addLevel(tr("Default variation alarm value (%RSD): "), variationAlarm,
                 tr("If the measured results for an element have greater than this amount of %RSD, an error will be "
                    "recorded (red Variation values in the table)."),
                 kVariationAlarm);
    QDoubleSpinBox *variationWarningBox =
        addLevel(tr("Default variation warning value (%RSD): "), variationWarning,
                 tr("If the measured results for an element have greater than this amount of %RSD, a warning will be "
                    "recorded (yellow Variation values in the table)."),
                 kVariationWarning);

    auto *table = new QTableView(form);
    table->setObjectName(QStringLiteral("exceptionsTable"));
    auto *model = new QAQCSecondaryExceptionsTableModel(form);
    model->setExceptions(exceptions);
    table->setModel(model);
    // The list of channels comes from the session's data, which is consulted only outside a
    // PTAction.
    if (!isPTAction())
        table->setItemDelegateForColumn(
            0, new ComboBoxDelegate(Session().data()->channelList(TimeSeriesData::tsOutput, QString()), table));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Wide enough for the level columns without scrolling.
    table->setMinimumWidth(table->horizontalHeader()->length() + table->verticalHeader()->sizeHint().width() +
                           2 * table->frameWidth() + 2);
    layout->addWidget(table);

    auto *maskBox = new QCheckBox(tr("Hide elements below the mean LOD"), form);
    maskBox->setObjectName(kMaskBelowLOD);
    maskBox->setChecked(mask);
    layout->addWidget(maskBox);

    // Handlers live as long as the form; the pointer guards against a module deleted by a session reset.
    QPointer<QAQCSecondaryCheck> self(this);
    // Makes a function bound to one key. It holds copies of the key and of the guarded pointer, so
    // it stays valid after this method returns and does nothing once the module is gone.
    auto writer = [self](const QString &key) {
        return [self, key](const QVariant &value) {
            if (self)
                self->changeSetting(key, value);
        };
    };
    const auto writeRefMat = writer(kRefMat);
    // textActivated fires only on the user's choice, and also when the entry already shown is
    // picked, so the first material can be chosen although the box shows it from the start.
    connect(materials, &QComboBox::textActivated, form, [writeRefMat](const QString &text) { writeRefMat(text); });
    const QList<QPair<QDoubleSpinBox *, QString>> boxes{{alarmBox, kAccuracyAlarm},
                                                        {warningBox, kAccuracyWarning},
                                                        {variationAlarmBox, kVariationAlarm},
                                                        {variationWarningBox, kVariationWarning}};
    for (const auto &box : boxes) {
        const auto write = writer(box.second);
        // Fires at each change of the value, so outside a PTAction every step of a box runs the
        // check again.
        connect(box.first, QOverload<double>::of(&QDoubleSpinBox::valueChanged), form,
                [write](double value) { write(value); });
    }
    const auto writeMask = writer(kMaskBelowLOD);
    connect(maskBox, &QCheckBox::clicked, form, [writeMask](bool checked) { writeMask(checked); });
    const auto writeExceptions = writer(kExceptions);
    connect(model, &QAbstractItemModel::dataChanged, form,
            [writeExceptions, model] { writeExceptions(model->exceptions()); });
    connect(table, &QTableView::clicked, form, [writeExceptions, model, table](const QModelIndex &index) {
        // The last row serves for adding an entry: with three rows, a click on column 0 of row 2
        // adds one, while a click on column 5 of row 0 or 1 removes that row. Only the removal is
        // written to the settings here; edited cells arrive through dataChanged.
        const bool lastRow = index.row() == model->rowCount() - 1;
        if (lastRow && index.column() == 0) {
            model->addException(index.row(), QModelIndex());
        } else if (!lastRow && index.column() == 5) {
            model->removeException(index.row(), QModelIndex());
            table->clearSelection();
            writeExceptions(model->exceptions());
        }
    });
    connect(saveAction, &QAction::triggered, form, [self] {
        if (self)
            self->saveSettingsToFile();
    });
    connect(loadAction, &QAction::triggered, form, [self] {
        if (!self)
            return;
        self->loadSettingsFromFile();
        // Loading rebuilds the report from the records of the last run, so a new reference
        // material takes effect only with this run.
        if (!self->isPTAction())
            self->run();
    });
    return form;
}

void QAQCSecondaryCheck::saveSettingsToFile()
{
    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Specify a save file"), startFolder());
    if (fileName.isEmpty())
        return;
    saveSettingsTo(fileName);
}

// Returns the name actually written, or an empty string on failure. The ending is compared with
// case, so "a.JSON" becomes "a.JSON.json".
QString QAQCSecondaryCheck::saveSettingsTo(QString fileName)
{
    if (!fileName.endsWith(QLatin1String(".json")))
        fileName += QStringLiteral(".json");
    QJsonObject json;
    settingsToJson(json);
    QSaveFile file(fileName);
    // Each step runs only if the one before succeeded. The target is replaced at commit, so a
    // failure leaves an existing settings file as it was.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(json).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
    if (!written) {
        qWarning() << "Couldn't open save file.";
        MiLog().warningWithOrigin(
            QStringLiteral("Couldn't save QAQC settings file"),
            LogEntry::sourceOrigin(__FILE__, __LINE__, QStringLiteral("QAQCSecondaryCheck::saveSettingsToFile")));
        return QString();
    }
    // Reached only after a successful save, so a folder that could not be written is not
    // remembered.
    QSettings().setValue(kSettingsPath, QFileInfo(fileName).absolutePath());
    return fileName;
}

void QAQCSecondaryCheck::loadSettingsFromFile()
{
    const QString fileName = QFileDialog::getOpenFileName(nullptr, tr("Please choose a settings file"), startFolder());
    if (fileName.isEmpty())
        return;
    loadSettingsFrom(fileName);
}

// Returns false and leaves the settings alone if the file cannot be opened or holds no JSON
// object. On success the report is rebuilt from the existing records; running the check is left to
// the caller.
bool QAQCSecondaryCheck::loadSettingsFrom(const QString &fileName)
{
    const QString origin =
        LogEntry::sourceOrigin(__FILE__, __LINE__, QStringLiteral("QAQCSecondaryCheck::loadSettingsFromFile"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Couldn't open save file.";
        MiLog().warningWithOrigin(QStringLiteral("Couldn't load QAQC settings file"), origin);
        return false;
    }
    // Malformed or empty text gives a null document, which the test for an object below rejects
    // together with arrays.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject()) {
        // Anything but an object would leave no settings at all: keep the ones there are.
        qWarning() << "Couldn't load QAQC settings file:" << fileName << "holds no JSON object.";
        MiLog().warningWithOrigin(QStringLiteral("Couldn't load QAQC settings file"), origin);
        return false;
    }
    loadSettings(document.object());
    updateReport();
    QSettings().setValue(kSettingsPath, QFileInfo(fileName).absolutePath());
    return true;
}
