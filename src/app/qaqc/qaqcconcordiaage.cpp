/*
 * Computes a concordia age from the finite U-Pb results of one selection group and compares it
 * with the accepted age of the reference material of the same name. run() gathers the rows, stores
 * the outcome in m_ageData and sets m_status; judge() may then change that status and add notes,
 * and updateReport() draws the stored state. A run ends with an age, an error or a reason why
 * there was nothing to check. Edits in the settings form go through changeSetting(), which stores
 * the value and normally starts a new run.
 */
#include "qaqc/qaqcconcordiaage.h"
#include "helpers/notanumber.h"

#include "errorellipse.h"
#include "log/log.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "runoutcomes.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Keys into m_settings. Those of the two check boxes and the allowed difference also serve as
// object names of their controls in the form, so a changed string affects both.
const QString kTW = QStringLiteral("TW");
const QString kUseProp = QStringLiteral("UseProp");
const QString kConf = QStringLiteral("Conf");
const QString kAllowable = QStringLiteral("AllowableDifference");
const QString kGroupName = QStringLiteral("GroupName");

// The decay constants are per year, so the concordia is traced in years and an accepted age in Ma
// is multiplied by 1e6 before it is used there.
constexpr double kLambda238 = 1.55125e-10;
constexpr double kLambda235 = 9.8485e-10;
constexpr double kInverseU238U235 = 0.007255946247950194;
constexpr double kConfidence = 0.95;
// Below this probability the results are not concordant.
constexpr double kLeastProbability = 0.05;

MireloPlugin::PluginMetaData concordiaAgeMetaData()
{
    return MireloPlugin::PluginMetaData(
        MireloPlugin::QAQC, QStringLiteral("Concordia Age"),
        QStringLiteral("Calculates a concordia age and optionally compares it with a known value."),
        QStringLiteral("1.0"), QStringLiteral("mirelo-plenar developers"), QString(), QStringLiteral("None"), QString(),
        QString(), true, false, true);
}

// No computation yet: every number NaN and no points.
MireloHelpers::ConcordiaAgeData undefinedAge()
{
    MireloHelpers::ConcordiaAgeData data;
    // NaN marks a figure as absent; the isfinite() tests in judge(), statisticText() and
    // updateReport() would take a zero for a real result.
    data.age = data.ageUncertainty = kNaN;
    data.mswdEquivalence = data.mswdConcordance = data.mswdCombined = kNaN;
    data.probEquivalence = data.probConcordance = data.probCombined = kNaN;
    data.mean.x = data.mean.y = data.mean.sx = data.mean.sy = data.mean.cov = data.mean.rho = kNaN;
    return data;
}

// The text in lines of at most about `width` characters, broken between words, for the picture's box.
QString wrapped(const QString &text, int width = 64)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 stands for the joining space: after 60 characters a word of three still fits (64),
        // while one of four (65) starts a new line. A word longer than the width gets a line to
        // itself, uncut.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QAQCConcordiaAge::QAQCConcordiaAge() : QAQCModule(), PluginInterface(concordiaAgeMetaData()), m_ageData(undefinedAge())
{
    // The group name gets no default: until one is chosen it reads as empty text, and run() finds
    // nothing to check.
    m_settings.insert(kTW, false);
    m_settings.insert(kUseProp, false);
    m_settings.insert(kConf, 0.95);
    m_settings.insert(kAllowable, 5);
}

QAQCConcordiaAge::~QAQCConcordiaAge() = default;

QString QAQCConcordiaAge::name()
{
    return m_metaData.name;
}

QObject *QAQCConcordiaAge::newInstance()
{
    return new QAQCConcordiaAge();
}

QVariant QAQCConcordiaAge::setting(const QString &key)
{
    // Reading an unknown key also adds it, with an invalid value that converts to empty text,
    // false or 0.
    if (!m_settings.contains(key))
        m_settings.insert(key, QVariant());
    return m_settings.value(key);
}

void QAQCConcordiaAge::run()
{
    const QString groupName = setting(kGroupName).toString();
    const bool teraWasserburg = setting(kTW).toBool();
    const bool usePropagated = setting(kUseProp).toBool();
    const double allowed = setting(kAllowable).toDouble();

    // Everything an earlier run left is cleared first, so that a run that fails cannot show old
    // messages or notes.
    clearMessages();
    clearReport();
    m_nothingReason.clear();
    m_notes.clear();

    // The pattern for the messages of this run: later ones copy its time and, once an age is
    // computed, its group, then set their own level and text.
    QAQCMessage message;
    message.level = InformationMessage;
    message.time = QDateTime::currentDateTime();

    bool computed = false;
    try {
        DataManager *data = Session().data();
        const auto all = TimeSeriesData::AllTimeSeriesTypes;
        const QStringList needed{QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb207/U235"),
                                 QStringLiteral("Final U238/Pb206"), QStringLiteral("Final Pb207/Pb206")};
        // All four series must exist whichever diagram is chosen, although each diagram reads just
        // two of them.
        const bool haveResults = std::all_of(needed.cbegin(), needed.cend(), [data, all](const QString &name) {
            return data->timeSeriesExists(name, all);
        });
        if (!haveResults)
            m_nothingReason = RunOutcomes::nothingToCheck(QStringLiteral("U-Pb Geochronology"), tr("U-Pb"));
        else if (!data->selectionGroupNames().contains(groupName))
            m_nothingReason = groupName.isEmpty()
                                  ? tr("No results to check: choose a group in the module's settings")
                                  : tr("No results to check: there is no group named %1").arg(groupName);
        if (m_nothingReason.isEmpty()) {
            const QSharedPointer<SelectionGroup> group = data->selectionGroup(groupName);
            const auto pb206u238 = data->timeSeries(needed.at(0), all);
            const auto pb207u235 = data->timeSeries(needed.at(1), all);
            const auto u238pb206 = data->timeSeries(needed.at(2), all);
            const auto pb207pb206 = data->timeSeries(needed.at(3), all);

            ResultsManager *results = Session().results();
            // The calculation is handed halved uncertainties: a two-standard-error value of 0.02
            // goes in as 0.01.
            auto sigma = [usePropagated](const Result &r) {
                return 0.5 * (usePropagated ? r.propagatedUncertainty() : r.uncertaintyAs2SE());
            };
            std::vector<std::array<double, 5>> rows;
            for (int i = 0; i < group->count(); ++i) {
                const QSharedPointer<Selection> s = group->selection(i);
                // Both ratios and the correlation must belong to the same diagram: 238U/206Pb
                // against 207Pb/206Pb for Tera-Wasserburg, otherwise 207Pb/235U against
                // 206Pb/238U. The columns of a row are x, y, sigma x, sigma y and rho, the order
                // in which the vectors are filled below.
                const Result rx = results->result(s, teraWasserburg ? u238pb206 : pb207u235);
                const Result ry = results->result(s, teraWasserburg ? pb207pb206 : pb206u238);
                const Result r =
                    results->associatedResult(s, teraWasserburg ? QStringLiteral("rho 207Pb/206Pb v 238U/206Pb")
                                                                : QStringLiteral("rho 206Pb/238U v 207Pb/235U"));
                const std::array<double, 5> row{rx.value(), ry.value(), sigma(rx), sigma(ry), r.value()};
                // A selection without a finite ratio or uncertainty has nothing to add.
                if (std::all_of(row.cbegin(), row.cend(), [](double v) { return std::isfinite(v); }))
                    rows.push_back(row);
            }
            if (rows.empty()) {
                m_nothingReason =
                    tr("No results to check: no selection of %1 has finite U-Pb ratios, uncertainties and "
                       "correlations")
                        .arg(groupName);
            } else {
                const arma::uword n = arma::uword(rows.size());
                arma::vec x(n), y(n), sx(n), sy(n), rho(n);
                for (arma::uword i = 0; i < n; ++i) {
                    x(i) = rows[i][0];
                    y(i) = rows[i][1];
                    sx(i) = rows[i][2];
                    sy(i) = rows[i][3];
                    rho(i) = rows[i][4];
                }
                m_ageData = MireloHelpers::calculateConcAge(x, y, sx, sy, rho, teraWasserburg, kConfidence);
                message.group = group;
                message.text = Result(m_ageData.age, m_ageData.ageUncertainty).tidyResultString(Result::Basic);
                m_messages << message;
                // Set last, so that a throw from a step above, even one after m_ageData was
                // filled, still counts as no age and the figures are reset below.
                computed = true;
            }
        }
    } catch (const std::exception &e) {
        // No age for this group: nothing of an earlier group's may stand in for it.
        qDebug().noquote() << e.what();
        MiLog().warningWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        QAQCMessage failure = message;
        failure.level = ErrorMessage;
        failure.text = QString::fromUtf8(e.what());
        m_messages << failure;
    }
    if (!computed)
        m_ageData = undefinedAge();

    // Having nothing to check is a warning with the status NotRun; Error is kept for a run that
    // threw, or for an age that judge() finds too far off.
    if (!m_nothingReason.isEmpty()) {
        QAQCMessage reason = message;
        reason.level = WarningMessage;
        reason.text = m_nothingReason;
        m_messages << reason;
        m_status = NotRun;
    } else {
        m_status = computed ? Success : Error;
    }
    // Called after m_status is set, because judge() overrides it only in some cases, and before
    // updateReport(), which prints the notes judge() collects.
    if (computed)
        judge(groupName, allowed, message);

    updateReport();
    emit finished(m_status);
}

// Leaves the status at Success unless something speaks against it. No accepted age gives NotRun, a
// difference above the limit gives Error, and poor concordance within the limit gives
// SuccessWithWarnings. Each note goes to the message list and also to m_notes for the report.
void QAQCConcordiaAge::judge(const QString &groupName, double allowed, const QAQCMessage &base)
{
    const auto note = [this, &base](const QString &text) {
        QAQCMessage m = base;
        m.level = WarningMessage;
        m.text = text;
        m_messages << m;
        m_notes << text;
    };

    // A group is checked only against the accepted age of the material of its name.
    double accepted = kNaN;
    QString notChecked;
    if (!Session().RMs()->referenceMaterialNames().contains(groupName)) {
        notChecked = tr("Not checked: no reference material is named %1, so there is no accepted age").arg(groupName);
    } else {
        try {
            // An exception from the lookup or from the unit conversion is taken to mean that the
            // material has no accepted age.
            accepted =
                Session().RMs()->referenceMaterial(groupName)->result(QStringLiteral("Age"))->valueInUnits(Result::Ma);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Could not check RM value." << e.what();
            notChecked = tr("Not checked: the reference material %1 has no accepted age").arg(groupName);
        }
    }
    // Results that are not concordant make no concordia age, however close it comes to an accepted one.
    QStringList discordant;
    // A probability that could not be computed is passed over rather than counted as low. The
    // comparison is strict: 0.03 is noted, exactly 0.05 is not.
    if (std::isfinite(m_ageData.probConcordance) && m_ageData.probConcordance < kLeastProbability)
        discordant << tr("probability of concordance = %1 (MSWD = %2)")
                          .arg(QString::number(m_ageData.probConcordance, 'g', 3),
                               QString::number(m_ageData.mswdConcordance, 'g', 3));
    if (std::isfinite(m_ageData.probCombined) && m_ageData.probCombined < kLeastProbability)
        discordant << tr("combined probability = %1 (MSWD = %2)")
                          .arg(QString::number(m_ageData.probCombined, 'g', 3),
                               QString::number(m_ageData.mswdCombined, 'g', 3));
    if (!discordant.isEmpty())
        note(tr("Not a reliable concordia age: %1, below 0.05").arg(discordant.join(tr(" and "))));

    // The reason nothing was checked comes last: the panel's banner shows the last message.
    if (!notChecked.isEmpty()) {
        note(notChecked);
        m_status = NotRun;
        return;
    }
    // The difference is a percentage of the accepted age: 1000 Ma measured against 1065 Ma
    // accepted is 6.1 %, an Error with a limit of 5. This test comes before the one for
    // discordance, so a wrong age is not softened to a warning.
    const double difference = std::fabs(m_ageData.age - accepted) * 100.0 / accepted;
    if (difference > allowed)
        m_status = Error;
    else if (!discordant.isEmpty())
        m_status = SuccessWithWarnings;
}

// A finite value is given to three significant digits, 0.04567 as 0.0457. Otherwise the text says
// why there is none, going by the number of points behind the age; a single selection gets its own
// wording for the MSWD only. updateReport() passes NaN for a missing age to get just that reason.
QString QAQCConcordiaAge::statisticText(double value, const QString &what) const
{
    if (std::isfinite(value))
        return QString::number(value, 'g', 3);
    const int n = m_ageData.points.size();
    if (n == 0)
        return QStringLiteral("– (no results)");
    if (n < 2 && what == QLatin1String("MSWD"))
        return QStringLiteral("– (one selection: needs two or more)");
    return QStringLiteral("– (not computable from these results)");
}

// Redraws from the stored state without computing an age, so m_ageData, m_notes and
// m_nothingReason must be settled before the call. The plot is never shown and is freed on return;
// the report and the m_last fields are what remains of it.
void QAQCConcordiaAge::updateReport()
{
    const QString groupName = setting(kGroupName).toString();
    const bool teraWasserburg = setting(kTW).toBool();
    clearReport();
    m_lastMeanOpacity = -1;

    const auto plot = std::make_unique<QCustomPlot>();
    QCPGraph *curve = plot->addGraph();
    curve->setPen(QPen(Qt::black, 2));

    double accepted = kNaN;
    try {
        if (Session().RMs()->referenceMaterialNames().contains(groupName))
            accepted =
                Session().RMs()->referenceMaterial(groupName)->result(QStringLiteral("Age"))->valueInUnits(Result::Ma) *
                1e6;
    } catch (const std::exception &e) {
        qDebug().noquote() << e.what();
    }

    // The view: every ellipse whole with a margin, else the concordia around the accepted age (or all of it).
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    // Gets one rectangle per ellipse that has an extent, in drawing order, so that of the weighted
    // mean comes last.
    m_lastBounds.clear();
    // The limits start at plus and minus infinity, so the first ellipse sets them and later ones
    // can only widen them. An ellipse without a range leaves them as they are.
    const auto widen = [&](const QCPCurve *ellipse) {
        bool found = false;
        const QCPRange keys = ellipse->getKeyRange(found);
        if (!found)
            return;
        const QCPRange values = ellipse->getValueRange(found);
        if (!found)
            return;
        m_lastBounds << QRectF(QPointF(keys.lower, values.lower), QPointF(keys.upper, values.upper));
        xmin = std::min(xmin, keys.lower);
        xmax = std::max(xmax, keys.upper);
        ymin = std::min(ymin, values.lower);
        ymax = std::max(ymax, values.upper);
    };
    const QBrush pointBrush(QColor(0, 0, 255, 20));
    for (const auto &p : m_ageData.points)
        widen(plotErrorEllipse(plot.get(), p.x, p.sx, p.y, p.sy, p.rho, pointBrush, QPen(Qt::blue), nullptr, nullptr,
                               nullptr, kConfidence));
    // Gives the point of the concordia at t years. For 1e9 years e238 is 0.168 and e235 is 1.677,
    // so the point is (1.677, 0.168), or (5.96, 0.0725) in Tera-Wasserburg form.
    const auto pointAt = [teraWasserburg](double t) {
        const double e238 = std::exp(kLambda238 * t) - 1.0;
        const double e235 = std::exp(kLambda235 * t) - 1.0;
        return teraWasserburg ? QPointF(1.0 / e238, e235 / e238 * kInverseU238U235) : QPointF(e235, e238);
    };
    double tmin = 1e6, tmax = 4.5e9;
    if (!m_ageData.points.isEmpty()) {
        // The weighted mean is an ellipse of its own, drawn over the points without hiding them.
        const auto &m = m_ageData.mean;
        QCPCurve *mean = plotErrorEllipse(plot.get(), m.x, m.sx, m.y, m.sy, m.rho, QBrush(QColor(255, 0, 0, 60)),
                                          QPen(QBrush(Qt::red), 2), nullptr, nullptr, nullptr, kConfidence);
        m_lastMeanOpacity = mean->brush().color().alpha();
        widen(mean);
        // Without any usable ellipse the view closes in on the mean itself.
        if (!std::isfinite(xmin) || !std::isfinite(ymin)) {
            xmin = xmax = m.x;
            ymin = ymax = m.y;
        }
        // The floor keeps the view from shrinking to zero width or height when the limits
        // coincide.
        const double dx = std::max(xmax - xmin, 1e-12) * 0.05;
        const double dy = std::max(ymax - ymin, 1e-12) * 0.05;
        xmin -= dx;
        xmax += dx;
        ymin -= dy;
        ymax += dy;
        // The ages whose curve can cross the view, found from the 206Pb/238U (Wetherill y, Tera-Wasserburg 1/x).
        const double lowRatio = teraWasserburg ? 1.0 / std::max(xmax, 1e-12) : std::max(ymin, 1e-12);
        // In Tera-Wasserburg form a small x means a great age. Once the margin has pushed xmin to
        // 0 or below there is no upper bound to invert, and 1e3 is large enough for the cap on
        // tmax to take over.
        const double highRatio = teraWasserburg ? (xmin > 0 ? 1.0 / xmin : 1e3) : std::max(ymax, 1e-12);
        // The ages are stretched past the view so that the curve does not end inside it. In the
        // Wetherill case, y from 0.1 to 0.2 means 614 to 1175 million years, and the curve is
        // traced from 307 to 1764 million.
        tmin = std::max(1e3, std::log1p(lowRatio) / kLambda238 * 0.5);
        tmax = std::min(4.6e9, std::log1p(highRatio) / kLambda238 * 1.5 + 1e6);
    } else {
        // With an accepted age of 500 Ma the curve covers 400 to 600 Ma; without one it keeps the
        // wide default range.
        if (std::isfinite(accepted) && accepted > 0) {
            tmin = accepted * 0.8;
            tmax = accepted * 1.2;
        }
        // Both coordinates change in one direction with age, so the two ends bound the whole
        // curve. In Tera-Wasserburg form x falls as age rises, hence the min and max.
        const QPointF a = pointAt(tmin), b = pointAt(tmax);
        xmin = std::min(a.x(), b.x());
        xmax = std::max(a.x(), b.x());
        ymin = std::min(a.y(), b.y());
        ymax = std::max(a.y(), b.y());
        const double dx = (xmax - xmin) * 0.05, dy = (ymax - ymin) * 0.05;
        xmin -= dx;
        xmax += dx;
        ymin -= dy;
        ymax += dy;
    }
    const int count = 400;
    QVector<double> keys(count), values(count);
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the first point on tmin and the last, number 399, on tmax.
        const double t = tmin + i * (tmax - tmin) / (count - 1);
        const QPointF p = pointAt(t);
        keys[i] = p.x();
        values[i] = p.y();
    }
    // The last argument says whether the keys are already ascending. They are for Wetherill, but
    // in Tera-Wasserburg form x falls with age and the graph has to sort them.
    curve->setData(keys, values, teraWasserburg ? false : true);
    plot->xAxis->setRange(xmin, xmax);
    plot->yAxis->setRange(ymin, ymax);

    QStringList lines;
    if (!m_nothingReason.isEmpty()) {
        lines << m_nothingReason;
    } else {
        const QString measured = Result(m_ageData.age, m_ageData.ageUncertainty).tidyResultString(Result::Basic);
        lines << QStringLiteral("Measured age = %1 Ma")
                     .arg(std::isfinite(m_ageData.age) ? measured : statisticText(kNaN, QString()));
        if (std::isfinite(accepted)) {
            try {
                lines << QStringLiteral("Accepted age = %1 Ma")
                             .arg(Session()
                                      .RMs()
                                      ->referenceMaterial(groupName)
                                      ->result(QStringLiteral("Age"))
                                      ->tidyResultString(Result::Basic));
            } catch (const std::exception &e) {
                qDebug().noquote() << e.what();
            }
        }
        lines << QStringLiteral("Probability = %1 (combined)")
                     .arg(statisticText(m_ageData.probCombined, QStringLiteral("Probability")));
        lines << QStringLiteral("MSWD = %1 (combined)")
                     .arg(statisticText(m_ageData.mswdCombined, QStringLiteral("MSWD")));
        // Notes are wrapped because the box grows as wide as its longest line and would cover the
        // diagram.
        for (const QString &note : qAsConst(m_notes))
            lines << wrapped(note);
    }
    auto *box = new QCPItemText(plot.get());
    box->setObjectName(QStringLiteral("ageText"));
    box->setText(lines.join(QLatin1Char('\n')));
    box->position->setType(QCPItemPosition::ptAxisRectRatio);
    box->position->setCoords(0.01, 0.01);
    box->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    box->setTextAlignment(Qt::AlignLeft);
    box->setBrush(QBrush(QColor(255, 255, 255, 150)));
    box->setPen(QPen(Qt::black));
    box->setPadding(QMargins(5, 5, 5, 5));
    m_lastText = box->text();
    m_lastRanges = {xmin, xmax, ymin, ymax};

    if (teraWasserburg) {
        plot->xAxis->setLabel(QStringLiteral("²³⁸U/²⁰⁶Pb"));
        plot->yAxis->setLabel(QStringLiteral("²⁰⁷Pb/²⁰⁶Pb"));
    } else {
        plot->xAxis->setLabel(QStringLiteral("²⁰⁷Pb/²³⁵U"));
        plot->yAxis->setLabel(QStringLiteral("²⁰⁶Pb/²³⁸U"));
    }
    m_lastLabels = QStringList{plot->xAxis->label(), plot->yAxis->label()};
    plot->axisRect()->setupFullAxesBox(false);
    plot->replot();
    // The concordia curve is a plottable too and is left out of the count.
    m_lastEllipses = plot->plottableCount() - 1;
    // The reason holds a group name, which may contain characters such as < or &, so it is escaped
    // before it goes into the HTML.
    if (!m_nothingReason.isEmpty())
        pushHtml(QStringLiteral("<p>%1</p>").arg(m_nothingReason.toHtmlEscaped()));
    pushFigure(plot->toPixmap(600, 500, 1.0));
    emit reportChanged(m_html);
}

void QAQCConcordiaAge::changeSetting(const QString &key, const QVariant &value)
{
    // Stored before the run, which reads its settings afresh. When isPTAction() is true the value
    // is stored and nothing is run.
    m_settings.insert(key, value);
    if (!isPTAction())
        run();
}

QWidget *QAQCConcordiaAge::settingsWidget()
{
    const QString groupName = setting(kGroupName).toString();
    const bool teraWasserburg = setting(kTW).toBool();
    const bool usePropagated = setting(kUseProp).toBool();
    const double allowed = setting(kAllowable).toDouble();

    auto *form = new QWidget();
    auto *layout = new QVBoxLayout(form);
    auto *groups = new QComboBox(form);
    groups->setObjectName(QStringLiteral("groupComboBox"));
    // Names found both as a group and as a reference material appear once. A material without a
    // group can be chosen too; run() then reports that no such group exists.
    QStringList names = Session().data()->selectionGroupNames() + Session().RMs()->referenceMaterialNames();
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    groups->addItems(names);
    const int current = names.indexOf(groupName);
    groups->setCurrentIndex(current >= 0 ? current : 0);
    layout->addWidget(groups);
    auto *tw = new QCheckBox(tr("Tera-Wasserburg"), form);
    tw->setObjectName(kTW);
    tw->setChecked(teraWasserburg);
    layout->addWidget(tw);
    auto *prop = new QCheckBox(tr("Use propagated error"), form);
    prop->setObjectName(kUseProp);
    prop->setChecked(usePropagated);
    layout->addWidget(prop);
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(tr("Allowable percent difference"), form));
    auto *difference = new QDoubleSpinBox(form);
    difference->setObjectName(kAllowable);
    // The range comes first because setValue() clamps to the range in force, which by default has
    // no negative values.
    difference->setRange(-100, 100);
    difference->setValue(allowed);
    row->addWidget(difference);
    layout->addLayout(row);

    // The pointer guards against a module deleted by a session reset while the form is open.
    QPointer<QAQCConcordiaAge> self(this);
    auto write = [self](const QString &key, const QVariant &value) {
        if (self)
            self->changeSetting(key, value);
    };
    // Connected after the controls are filled, so opening the form starts no run. textActivated
    // fires only when the user picks an entry, even the one already shown. With the form as
    // context, the connections end when it is deleted.
    connect(groups, &QComboBox::textActivated, form, [write](const QString &text) { write(kGroupName, text); });
    connect(tw, &QCheckBox::toggled, form, [write](bool on) { write(kTW, on); });
    connect(prop, &QCheckBox::clicked, form, [write](bool on) { write(kUseProp, on); });
    connect(difference, QOverload<double>::of(&QDoubleSpinBox::valueChanged), form,
            [write](double value) { write(kAllowable, value); });
    return form;
}
