#include "qaqc/qaqcconcordiaage.h"
#include "helpers/notanumber.h"

#include "errorellipse.h"
#include "log/log.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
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
#include <cmath>
#include <limits>
#include <memory>

namespace {

const QString kTW = QStringLiteral("TW");
const QString kUseProp = QStringLiteral("UseProp");
const QString kConf = QStringLiteral("Conf");
const QString kAllowable = QStringLiteral("AllowableDifference");
const QString kGroupName = QStringLiteral("GroupName");

constexpr double kLambda238 = 1.55125e-10;
constexpr double kLambda235 = 9.8485e-10;
constexpr double kInverseU238U235 = 0.007255946247950194;
constexpr double kConfidence = 0.95;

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
    data.age = data.ageUncertainty = kNaN;
    data.mswdEquivalence = data.mswdConcordance = data.mswdCombined = kNaN;
    data.probEquivalence = data.probConcordance = data.probCombined = kNaN;
    data.mean.x = data.mean.y = data.mean.sx = data.mean.sy = data.mean.cov = data.mean.rho = kNaN;
    return data;
}

} // namespace

QAQCConcordiaAge::QAQCConcordiaAge() : QAQCModule(), PluginInterface(concordiaAgeMetaData()), m_ageData(undefinedAge())
{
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

    clearMessages();
    clearReport();

    QAQCMessage message;
    message.level = InformationMessage;
    message.time = QDateTime::currentDateTime();

    bool computed = false;
    try {
        DataManager *data = Session().data();
        const QSharedPointer<SelectionGroup> group = data->selectionGroup(groupName);
        const auto all = TimeSeriesData::AllTimeSeriesTypes;
        const auto pb206u238 = data->timeSeries(QStringLiteral("Final Pb206/U238"), all);
        const auto pb207u235 = data->timeSeries(QStringLiteral("Final Pb207/U235"), all);
        const auto u238pb206 = data->timeSeries(QStringLiteral("Final U238/Pb206"), all);
        const auto pb207pb206 = data->timeSeries(QStringLiteral("Final Pb207/Pb206"), all);

        const arma::uword n = arma::uword(group->count());
        arma::vec x(n, arma::fill::zeros), y(n, arma::fill::zeros), sx(n, arma::fill::zeros), sy(n, arma::fill::zeros),
            rho(n, arma::fill::zeros);
        ResultsManager *results = Session().results();
        auto sigma = [usePropagated](const Result &r) {
            return 0.5 * (usePropagated ? r.propagatedUncertainty() : r.uncertaintyAs2SE());
        };
        for (arma::uword i = 0; i < n; ++i) {
            const QSharedPointer<Selection> s = group->selection(int(i));
            const Result rx = results->result(s, teraWasserburg ? u238pb206 : pb207u235);
            const Result ry = results->result(s, teraWasserburg ? pb207pb206 : pb206u238);
            const Result r =
                results->associatedResult(s, teraWasserburg ? QStringLiteral("rho 207Pb/206Pb v 238U/206Pb")
                                                            : QStringLiteral("rho 206Pb/238U v 207Pb/235U"));
            x(i) = rx.value();
            y(i) = ry.value();
            sx(i) = sigma(rx);
            sy(i) = sigma(ry);
            rho(i) = r.value();
        }
        m_ageData = MireloHelpers::calculateConcAge(x, y, sx, sy, rho, teraWasserburg, kConfidence);
        message.group = group;
        message.text = Result(m_ageData.age, m_ageData.ageUncertainty).tidyResultString(Result::Basic);
        m_messages << message;
        computed = true;
    } catch (const std::exception &e) {
        // No age for this group: nothing of an earlier group's may stand in for it.
        qDebug().noquote() << e.what();
        MiLog().warningWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        m_ageData = undefinedAge();
        QAQCMessage failure = message;
        failure.level = ErrorMessage;
        failure.text = QString::fromUtf8(e.what());
        m_messages << failure;
    }

    m_status = computed ? Success : Error;
    if (computed) {
        try {
            ReferenceMaterial *material = Session().RMs()->referenceMaterial(groupName);
            const double accepted = material->result(QStringLiteral("Age"))->valueInUnits(Result::Ma);
            const double difference = std::fabs(m_ageData.age - accepted) * 100.0 / accepted;
            if (difference > allowed)
                m_status = Error;
        } catch (const std::exception &e) {
            qDebug().noquote() << "Could not check RM value." << e.what();
        }
    }

    updateReport();
    emit finished(m_status);
}

void QAQCConcordiaAge::updateReport()
{
    const QString groupName = setting(kGroupName).toString();
    const bool teraWasserburg = setting(kTW).toBool();
    clearReport();

    const auto plot = std::make_unique<QCustomPlot>();
    QCPGraph *curve = plot->addGraph();
    curve->setPen(QPen(Qt::black, 2));
    const int count = 200;
    QVector<double> keys(count), values(count);
    for (int i = 0; i < count; ++i) {
        const double t = i == count - 1 ? 4.5e9 : 1e6 + i * (4.5e9 - 1e6) / (count - 1);
        const double e238 = std::exp(kLambda238 * t) - 1.0;
        const double e235 = std::exp(kLambda235 * t) - 1.0;
        keys[i] = teraWasserburg ? 1.0 / e238 : e235;
        values[i] = teraWasserburg ? e235 / e238 * kInverseU238U235 : e238;
    }
    curve->setData(keys, values);

    double xmin = 1e10, xmax = 0, ymin = 1e10, ymax = 0;
    const QBrush pointBrush(QColor(0, 0, 255, 20));
    for (const auto &p : m_ageData.points) {
        plotErrorEllipse(plot.get(), p.x, p.sx, p.y, p.sy, p.rho, pointBrush, QPen(Qt::blue), nullptr, nullptr, nullptr,
                         kConfidence);
        xmin = std::min(xmin, p.x - 2 * p.sx);
        xmax = std::max(xmax, p.x + 2 * p.sx);
        ymin = std::min(ymin, p.y - 2 * p.sy);
        ymax = std::max(ymax, p.y + 2 * p.sy);
    }
    if (!m_ageData.points.isEmpty()) {
        const auto &m = m_ageData.mean;
        plotErrorEllipse(plot.get(), m.x, m.sx, m.y, m.sy, m.rho, QBrush(QColor(255, 0, 0, 255)), QPen(Qt::red),
                         nullptr, nullptr, nullptr, kConfidence);
    }
    plot->xAxis->setRange(xmin, xmax);
    plot->yAxis->setRange(ymin, ymax);

    try {
        ReferenceMaterial *material = Session().RMs()->referenceMaterial(groupName);
        const QString accepted = material->result(QStringLiteral("Age"))->tidyResultString(Result::Basic);
        const QString measured = Result(m_ageData.age, m_ageData.ageUncertainty).tidyResultString(Result::Basic);
        auto *box = new QCPItemText(plot.get());
        box->setObjectName(QStringLiteral("ageText"));
        box->setText(QStringLiteral("Measured age = %1 Ma\nAccepted age = %3 Ma\nProbability = %4 (combined)\nMSWD = "
                                    "%5 (combined)")
                         .arg(measured)
                         .arg(accepted)
                         .arg(QString::number(m_ageData.probCombined, 'g', 3))
                         .arg(QString::number(m_ageData.mswdCombined, 'g', 3)));
        box->position->setType(QCPItemPosition::ptAxisRectRatio);
        box->position->setCoords(0.01, 0.01);
        box->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        box->setTextAlignment(Qt::AlignLeft);
        box->setBrush(QBrush(QColor(255, 255, 255, 150)));
        box->setPen(QPen(Qt::black));
        box->setPadding(QMargins(5, 5, 5, 5));
        m_lastText = box->text();
    } catch (const std::exception &e) {
        qDebug().noquote() << e.what();
        m_lastText.clear();
    }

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
    m_lastEllipses = plot->plottableCount() - 1;
    pushFigure(plot->toPixmap(600, 500, 1.0));
    emit reportChanged(m_html);
}

void QAQCConcordiaAge::changeSetting(const QString &key, const QVariant &value)
{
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
    connect(groups, &QComboBox::textActivated, form, [write](const QString &text) { write(kGroupName, text); });
    connect(tw, &QCheckBox::toggled, form, [write](bool on) { write(kTW, on); });
    connect(prop, &QCheckBox::clicked, form, [write](bool on) { write(kUseProp, on); });
    connect(difference, QOverload<double>::of(&QDoubleSpinBox::valueChanged), form,
            [write](double value) { write(kAllowable, value); });
    return form;
}
