/*
 * Writes the rules of derived results as maps of plain values and turns such maps back into
 * functions. The builders fill a map under a "kind", and rule() picks the function by that kind.
 * keep() registers a rule and stores its recipe in the session; restore() later registers the
 * rules again from the stored recipes alone. The keys the builders write must match those rule()
 * and commonLeadRule() read.
 */
#include "derivedrecipe.h"

#include "results/resultsmanager.h"
#include "session/sessionmanager.h"
#include "upbages.h"

#include <cmath>

namespace upb {

namespace {

// The session's app state of the recipes: channel name -> {"sources": [...], "recipe": {...}}.
const QString s_state = QStringLiteral("U-Pb derived results");
const QString s_sources = QStringLiteral("sources");
const QString s_recipe = QStringLiteral("recipe");
const QString s_kind = QStringLiteral("kind");

// A key that is missing or holds no number gives 0 without an error, so a misspelt key goes
// unnoticed.
double number(const QVariantMap &recipe, const char *key)
{
    return recipe.value(QLatin1String(key)).toDouble();
}

// Reads the whole recipe once; the returned function holds copies of the values and needs neither
// the map nor these locals afterwards.
DerivedResults::Function commonLeadRule(const QVariantMap &recipe)
{
    const auto method = CommonLeadCorrection::Method(recipe.value(QStringLiteral("method")).toInt());
    DecayConstants k;
    k.l238 = number(recipe, "l238");
    k.l235 = number(recipe, "l235");
    k.l232 = number(recipe, "l232");
    k.u238u235 = number(recipe, "u238u235");
    // An r64 of 0 makes the correction take the two-stage model's composition at the age instead
    // of a fixed one.
    const LeadComposition fixed{number(recipe, "r64"), number(recipe, "r74"), number(recipe, "r84")};
    const double hg = number(recipe, "hg");
    const bool withHg = recipe.value(QStringLiteral("withHg")).toBool();
    const auto output = DerivedRecipe::Output(recipe.value(QStringLiteral("output")).toInt());
    const CommonLeadCorrection correct(method, k, fixed);
    const auto pick = [k, output](const CommonLeadOutput &o) {
        switch (output) {
        case DerivedRecipe::F206:
            return o.f206;
        case DerivedRecipe::R68:
            return o.r68;
        case DerivedRecipe::R75:
            return o.r75;
        case DerivedRecipe::R76:
            return o.r76;
        case DerivedRecipe::Age68:
            return ratioAge(o.r68, k.l238);
        case DerivedRecipe::Age75:
            return ratioAge(o.r75, k.l235);
        case DerivedRecipe::Age76:
            // The age76 result is scaled by 1e-6 here and in rule(), ratioAge's in neither; the
            // two places must stay alike.
            return age76(o.r76, k.l235, k.l238, k.u238u235) * 1e-6;
        }
        // Reached when the stored integer matches no Output, which the cast above does not check.
        return std::nan("");
    };
    return [=](const QVector<Result> &in) {
        // 204Pb below its own two standard errors is no measured common lead: no correction.
        double floor = 0.0;
        // The two uncertainties add in quadrature, the mercury one scaled by hg first, and
        // dividing by the 206Pb rate makes the floor comparable with r46. With 3 for 204Pb, 10 for
        // 202Hg, hg = 0.4 and a 206Pb rate of 10000, it is hypot(3, 4) / 10000 = 0.0005.
        if (in.size() > 4 && in.at(4).value() > 0)
            floor = std::hypot(in.at(3).uncertaintyAs2SE(), withHg ? hg * in.at(5).uncertaintyAs2SE() : 0.0) /
                    in.at(4).value();
        // The floor is set before this call, from the sources' own uncertainties, so the same
        // threshold holds for whatever values the lambda is given.
        return derived(in, [&](const std::vector<double> &x) {
            CommonLeadInput input = DerivedRecipe::commonLeadInput(x, withHg, hg);
            // With a floor of 0.0005, a ratio of 0.0004 becomes 0. The 204Pb method then finds
            // f206 = 0 and returns r68 and r76 unchanged, while r75 is still computed from those
            // two.
            if (x.size() > 4 && !(input.r46 > floor))
                input.r46 = 0.0;
            return pick(correct(input));
        });
    };
}

} // namespace

QVariantMap DerivedRecipe::ageOfMean(double lambda)
{
    return {{s_kind, QStringLiteral("age")}, {QStringLiteral("lambda"), lambda}};
}

QVariantMap DerivedRecipe::age76OfMean(double u238u235, double lambda235, double lambda238)
{
    return {{s_kind, QStringLiteral("age76")},
            {QStringLiteral("u238u235"), u238u235},
            {QStringLiteral("l235"), lambda235},
            {QStringLiteral("l238"), lambda238}};
}

QVariantMap DerivedRecipe::commonLead(CommonLeadCorrection::Method method, const DecayConstants &k,
                                      const LeadComposition &fixed, double hg204PerHg202, bool withHg, Output output)
{
    // Method and Output are stored as integers, so renumbering either enum would change the
    // meaning of recipes already kept in sessions.
    return {{s_kind, QStringLiteral("commonLead")}, {QStringLiteral("method"), int(method)},
            {QStringLiteral("l238"), k.l238},       {QStringLiteral("l235"), k.l235},
            {QStringLiteral("l232"), k.l232},       {QStringLiteral("u238u235"), k.u238u235},
            {QStringLiteral("r64"), fixed.r64},     {QStringLiteral("r74"), fixed.r74},
            {QStringLiteral("r84"), fixed.r84},     {QStringLiteral("hg"), hg204PerHg202},
            {QStringLiteral("withHg"), withHg},     {QStringLiteral("output"), int(output)}};
}

CommonLeadInput DerivedRecipe::commonLeadInput(const std::vector<double> &x, bool withHg, double hg204PerHg202)
{
    // x needs at least three values; with more than four, withHg also needs a sixth. For rates of
    // 50, 10000 and 100 and a mercury ratio of 0.23, r46 is (50 - 23) / 10000 = 0.0027.
    // Subtracting too much mercury leaves it negative, which pb204() raises to 0.
    CommonLeadInput in{x[0], x[1], x[2], 0.0};
    if (x.size() > 4)
        in.r46 = (x[3] - (withHg ? hg204PerHg202 * x[5] : 0.0)) / x[4];
    return in;
}

DerivedResults::Function DerivedRecipe::rule(const QVariantMap &recipe)
{
    const QString kind = recipe.value(s_kind).toString();
    if (kind == QLatin1String("age")) {
        const double lambda = number(recipe, "lambda");
        return [lambda](const QVector<Result> &sources) {
            return derived(sources, [lambda](const std::vector<double> &x) { return ratioAge(x[0], lambda); });
        };
    }
    if (kind == QLatin1String("age76")) {
        const double u = number(recipe, "u238u235"), l235 = number(recipe, "l235"), l238 = number(recipe, "l238");
        return [=](const QVector<Result> &sources) {
            return derived(sources, [=](const std::vector<double> &x) { return age76(x[0], l235, l238, u) * 1e-6; });
        };
    }
    if (kind == QLatin1String("commonLead"))
        return commonLeadRule(recipe);
    return DerivedResults::Function();
}

void DerivedRecipe::keep(const QString &name, const QStringList &sources, const QVariantMap &recipe)
{
    // The rule is registered before the channel's results are pruned, so a result made after the
    // pruning comes from the new rule.
    DerivedResults::instance().set(name, sources, rule(recipe));
    Session().results()->pruneChannel(name);
    // The state is one map for all channels: it is read, changed and written back whole, so the
    // other channels' recipes stay and an earlier one of this name is replaced.
    QVariantMap kept = Session().appState(s_state);
    kept.insert(name, QVariantMap{{s_sources, sources}, {s_recipe, recipe}});
    Session().setAppState(s_state, kept);
}

QStringList DerivedRecipe::restore()
{
    const QVariantMap kept = Session().appState(s_state);
    QStringList names;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const DerivedResults::Function function = rule(entry.value(s_recipe).toMap());
        // A recipe of an unknown kind is passed over: its channel gets no rule and is not in the
        // returned names, but its entry stays in the session.
        if (!function)
            continue;
        DerivedResults::instance().set(it.key(), entry.value(s_sources).toStringList(), function);
        Session().results()->pruneChannel(it.key());
        names << it.key();
    }
    return names;
}

} // namespace upb
