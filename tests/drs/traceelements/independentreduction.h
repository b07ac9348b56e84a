#pragma once

#include "realexports.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"

#include <QList>

// The trace-elements reduction of the real exports done by hand, from the raw counts and the
// material file alone: the gas baseline is the mean of the "Baseline" windows' means, the response
// the mean of the primary glass's windows; values per point, in ppm, of any window. Internal
// standard Ca43: the glasses' Ca, calcite's 40.04 wt%.
namespace terealdata {

class IndependentReduction
{
public:
    struct Mode
    {
        const char *name;
        bool fullQuant;
        bool ratios;
    };

    IndependentReduction(const std::vector<Export> &exports, const QList<Window> &windows,
                         ReferenceMaterialManager *materials, const QString &primary = QStringLiteral("G_NIST610"))
        : m_exports(exports), m_materials(materials), m_primary(materials->referenceMaterial(primary))
    {
        QList<Window> gas, glass;
        for (const Window &w : windows) {
            if (w.group == QLatin1String("Baseline"))
                gas << w;
            else if (w.group == primary)
                glass << w;
        }
        for (const QString &ch : kChannels) {
            double sum = 0;
            for (const Window &w : gas)
                sum += windowMean(w, exportIn(m_exports, w.file).counts.at(ch));
            m_baseline[ch] = sum / gas.size();
            m_value[ch] = m_primary->result(ch.left(2))->valueInUnits(Result::ppm);
        }
        for (const QString &ch : kChannels) {
            double s = 0, r = 0;
            for (const Window &w : glass) {
                s += windowMean(w, cps(w, ch));
                r += windowMean(w, cps(w, ch) / cps(w, QStringLiteral("Ca43")));
            }
            m_response[ch] = s / glass.size();
            m_ratioResponse[ch] = r / glass.size();
        }
    }

    double baseline(const QString &ch) const { return m_baseline.at(ch); }
    double response(const QString &ch) const { return m_response.at(ch); }
    double primaryValue(const QString &ch) const { return m_value.at(ch); }

    // Baseline-subtracted counts of the window's export, every row.
    arma::vec cps(const Window &w, const QString &ch) const
    {
        return arma::vec(exportIn(m_exports, w.file).counts.at(ch) - m_baseline.at(ch));
    }

    // The value of every row of the window's export as the window's material or sample.
    arma::vec expected(const Window &w, const QString &ch, const Mode &mode) const
    {
        if (!mode.fullQuant)
            return semiQuant(w, ch);
        const auto iv = internal(w);
        if (!mode.ratios) {
            const double f = Result::unitConversionFactor(Result::ppm, iv.second, QStringLiteral("Ca43"));
            return semiQuant(w, ch) * iv.first / (semiQuant(w, QStringLiteral("Ca43")) * f);
        }
        const double cX = m_primary->result(ch.left(2))->valueInUnits(iv.second);
        const double he = m_primary->result(QStringLiteral("Ca"))->valueInUnits(iv.second);
        const double f = Result::unitConversionFactor(iv.second, Result::ppm, ch.left(2));
        return cps(w, ch) * (f * iv.first) * cX / (he * cps(w, QStringLiteral("Ca43")) * m_ratioResponse.at(ch));
    }

    // The window's rows of the export.
    arma::uvec points(const Window &w) const { return pointsOf(exportIn(m_exports, w.file), w.from, w.to); }

private:
    double windowMean(const Window &w, const arma::vec &perPoint) const { return arma::mean(perPoint.elem(points(w))); }

    arma::vec semiQuant(const Window &w, const QString &ch) const
    {
        return arma::vec(cps(w, ch) * m_value.at(ch) / m_response.at(ch));
    }

    QPair<double, Result::Units> internal(const Window &w) const
    {
        if (w.group.startsWith(QLatin1String("G_")))
            return qMakePair(
                m_materials->referenceMaterial(w.group)->result(QStringLiteral("Ca"))->valueInUnits(Result::ppm),
                Result::ppm);
        return qMakePair(40.04, Result::wtpc);
    }

    const std::vector<Export> &m_exports;
    ReferenceMaterialManager *m_materials;
    ReferenceMaterial *m_primary;
    std::map<QString, double> m_baseline, m_response, m_value, m_ratioResponse;
};

} // namespace terealdata
