#pragma once

#include "channels/timeseriesdata.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

// A session with the four final ratio channels on a 1 s grid of 60 points and a sample group of three
// selections (2-13 s, 22-33 s, 42-53 s); each channel's points are noise around a level, the y channels
// correlated with the x channels.
namespace concordiatest {

const QString kX75 = QStringLiteral("Final Pb207/U235");
const QString kY68 = QStringLiteral("Final Pb206/U238");
const QString kX38 = QStringLiteral("Final U238/Pb206");
const QString kY76 = QStringLiteral("Final Pb207/Pb206");
const double kNaN = std::numeric_limits<double>::quiet_NaN();

inline QSharedPointer<TimeSeriesData> channel(const QString &name)
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

inline void clearSession()
{
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

inline QSharedPointer<TimeSeriesData> addChannel(const QString &name, const arma::vec &values)
{
    const auto time = QSharedPointer<arma::vec>::create(arma::regspace(0.0, double(values.n_elem) - 1.0));
    auto series = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time,
                                                         QSharedPointer<arma::vec>::create(values));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, series, true);
    return series;
}

// Replaces the stored result of a selection and channel: value, two standard errors, propagated uncertainty.
inline void setResult(const QSharedPointer<Selection> &selection, const QString &name, double value, double twoSE,
                      double propagated = kNaN)
{
    Result *r = Session().results()->result_ptr(selection, channel(name));
    *r = Result(value, twoSE, 1, 0, 1, value);
    r->setPropagatedUncertainty(propagated);
}

struct Fixture
{
    QSharedPointer<SelectionGroup> group;
    QList<QSharedPointer<Selection>> selections;
};

inline Fixture build(unsigned seed = 11)
{
    clearSession();
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int n = 60;
    arma::vec x75(n), y68(n), x38(n), y76(n);
    for (int i = 0; i < n; ++i) {
        const double a = noise(rng), b = noise(rng), c = noise(rng), d = noise(rng);
        x75[i] = 1.6 + 0.02 * a;
        y68[i] = 0.16 + 0.001 * (0.7 * a + 0.7 * b);
        x38[i] = 6.0 + 0.05 * c;
        y76[i] = 0.072 + 0.0005 * (-0.5 * c + 0.8 * d);
    }
    addChannel(kX75, x75);
    addChannel(kY68, y68);
    addChannel(kX38, x38);
    addChannel(kY76, y76);
    Fixture f;
    f.group = Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    for (double start : {2.0, 22.0, 42.0}) {
        auto s = QSharedPointer<Selection>::create(f.group, start - 0.1, start + 11.1, false);
        f.group->addSelection(s);
    }
    f.selections = f.group->selections();
    Session().data()->setActiveSelectionGroup(f.group);
    return f;
}

// Pearson's coefficient of the pairs where both are finite, worked out apart from the plot's code.
inline double pearson(const arma::vec &a, const arma::vec &b)
{
    std::vector<double> f, g;
    for (arma::uword i = 0; i < std::min(a.n_elem, b.n_elem); ++i)
        if (std::isfinite(a[i]) && std::isfinite(b[i])) {
            f.push_back(a[i]);
            g.push_back(b[i]);
        }
    const double n = double(f.size());
    double mf = 0, mg = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        mf += f[i] / n;
        mg += g[i] / n;
    }
    double sfg = 0, sff = 0, sgg = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        sfg += (f[i] - mf) * (g[i] - mg);
        sff += (f[i] - mf) * (f[i] - mf);
        sgg += (g[i] - mg) * (g[i] - mg);
    }
    return sfg / std::sqrt(sff * sgg);
}

// The entry of a submenu of the open context menu, or null.
inline QAction *entry(QMenu *menu, const QString &submenu, const QString &text)
{
    for (QAction *top : menu->actions())
        if (top->menu() && top->text() == submenu)
            for (QAction *action : top->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// Opens the plot's context menu; a single-shot timer hands the open popup to `act` and closes it.
template <class Plot> void withContextMenu(Plot &plot, const std::function<void(QMenu *)> &act)
{
    bool seen = false;
    QTimer::singleShot(0, &plot, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = true;
        act(menu);
        menu->close();
    });
    plot.openContextMenu(QPoint(10, 10));
    if (!seen)
        qWarning("the context menu did not open");
}

// Triggers one entry of the context menu.
template <class Plot> void choose(Plot &plot, const QString &submenu, const QString &text)
{
    withContextMenu(plot, [&](QMenu *menu) {
        if (QAction *action = entry(menu, submenu, text))
            action->trigger();
        else
            qWarning("no entry %s/%s", qPrintable(submenu), qPrintable(text));
    });
}

// Answers the next integer dialog: `act` sees it and returns true to accept, false to cancel.
inline void onNextIntDialog(QObject *owner, const std::function<bool(QInputDialog *)> &act)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (act(dialog))
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}

// Sets a marker value through its menu entry and dialog.
template <class Plot> void setMarker(Plot &plot, const QString &text, int value)
{
    onNextIntDialog(&plot, [value](QInputDialog *dialog) {
        dialog->setIntValue(value);
        return true;
    });
    choose(plot, QStringLiteral("Markers"), text);
}

template <class Plot> void setMarkers(Plot &plot, int minimum, int maximum, int step)
{
    setMarker(plot, QStringLiteral("Minimum"), minimum);
    setMarker(plot, QStringLiteral("Maximum"), maximum);
    setMarker(plot, QStringLiteral("Step size"), step);
}

} // namespace concordiatest
