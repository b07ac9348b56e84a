#include "simulatedsession.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>

using namespace upbsim;

// The simulated zircon session with known ages, 91500 as primary: ages of the secondary zircons and the
// unknowns, common-lead corrections by both methods, and the time of a whole run.
class TestUPbSimulated : public QObject
{
    Q_OBJECT

    QTemporaryDir m_other;
    QTemporaryDir m_old;
    QString m_oldFolder;
    // The down-hole records of the last run.
    inline static UPbGeochronology::DownholeMap m_downhole;
    QString m_otherFolder;

    static QString runOn(const QString &folder, QList<Spot> &spots, const QString &commonLead, double *cpu = nullptr,
                         QStringList *said = nullptr)
    {
        const QString problem = importSession(folder, spots);
        if (!problem.isEmpty())
            return problem;
        UPbGeochronology scheme;
        configure(scheme, commonLead);
        QStringList messages;
        QObject::connect(
            &scheme, &DataReductionScheme::message, &scheme, [&](const QString &m) { messages << m; },
            Qt::DirectConnection);
        const double before = cpuSeconds();
        upbrealdata::run(scheme);
        if (cpu)
            *cpu = cpuSeconds() - before;
        m_downhole = scheme.downholeMap();
        if (said)
            *said = messages;
        if (!scheme.finishedSuccessfully() || messages.isEmpty() || messages.last() != QLatin1String("Finished!"))
            return messages.join(QStringLiteral(" | "));
        return QString();
    }

    static QString describe(const Spot &s, double got, double want, double twoSE)
    {
        return QStringLiteral("%1 (%2): %3 Ma against %4 Ma, 2SE %5")
            .arg(s.file, s.material)
            .arg(got, 0, 'f', 2)
            .arg(want, 0, 'f', 2)
            .arg(twoSE, 0, 'f', 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDir(sharedFolder()).exists())
            QSKIP("the simulated zircon session is not beside this checkout");
        QVERIFY(m_other.isValid());
        const QString problem = simulate(m_other.path(), 7);
        if (problem.isEmpty())
            m_otherFolder = m_other.filePath(QStringLiteral("session"));
        else
            qWarning("%s", qPrintable(problem));
        QVERIFY(m_old.isValid());
        const QString old = simulateOld(m_old.path());
        if (old.isEmpty())
            m_oldFolder = m_old.filePath(QStringLiteral("session"));
        else
            qWarning("%s", qPrintable(old));
    }

    void agesWith91500AsPrimary()
    {
        QList<Spot> spots;
        double cpu = 0.0;
        QStringList messages;
        const QString problem = runOn(sharedFolder(), spots, QStringLiteral("None"), &cpu, &messages);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qInfo("whole U-Pb run on the simulated session: %.1f ms of processor time", cpu * 1e3);
        // Six 91500 spots: no propagation, and the run's report says so, once, counting what it says.
        QCOMPARE(messages.filter(QStringLiteral("Propagate error")),
                 QStringList{QStringLiteral("Warning: Propagate errors failed because there are too few selections "
                                            "(6) in group Z_91500; at least 8 are needed")});

        // Without a laser log the run took the cutoff on the index channel, and said so.
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes));

        double sum76 = 0.0;
        int n91500 = 0;
        for (const Spot &s : qAsConst(spots)) {
            if (!s.selection)
                continue;
            const Result a68 = resultOf(s, QStringLiteral("Final Pb206/U238 age"));
            const Result a76 = resultOf(s, QStringLiteral("Final Pb207/Pb206 age"));
            if (s.material == QLatin1String("91500")) {
                sum76 += a76.value();
                ++n91500;
                continue;
            }
            if (!s.unknown()) {
                // Secondary zircons: within their 2SE and within 1 % of the true 206Pb/238U age.
                QVERIFY2(std::fabs(a68.value() - s.age68()) <= twoSE(a68) &&
                             std::fabs(a68.value() / s.age68() - 1) < 0.01,
                         qPrintable(describe(s, a68.value(), s.age68(), twoSE(a68))));
                continue;
            }
            if (s.commonFraction() > 0 || s.leadLoss() > 0)
                continue;
            QVERIFY2(std::fabs(a68.value() / s.age68() - 1) < 0.01,
                     qPrintable(describe(s, a68.value(), s.age68(), twoSE(a68))));
            // Within 1 %, or, where counting alone gives a 2SE above 1 %, within that 2SE.
            if (s.age76() > 1000)
                QVERIFY2(std::fabs(a76.value() / s.age76() - 1) < std::max(0.01, twoSE(a76) / s.age76()),
                         qPrintable(describe(s, a76.value(), s.age76(), twoSE(a76))));
        }
        QVERIFY(n91500 >= 6);
        const double mean76 = sum76 / n91500;
        QVERIFY2(std::fabs(mean76 / 1065.4 - 1) < 0.005, qPrintable(QString::number(mean76)));

        // The age result is the age of the selection's mean ratio; the age channel keeps its points.
        const Spot &first = *std::find_if(spots.cbegin(), spots.cend(), [](const Spot &s) { return s.unknown(); });
        const Result ratio = resultOf(first, QStringLiteral("Final Pb206/U238"));
        const Result age = resultOf(first, QStringLiteral("Final Pb206/U238 age"));
        QVERIFY(std::fabs(age.value() - std::log1p(ratio.value()) / upbt::kL238 * 1e-6) < 1e-9 * age.value());
        const double slope = 1e-6 / upbt::kL238 / (1 + ratio.value());
        QVERIFY(std::fabs(age.uncertaintyAs2SE() / (slope * ratio.uncertaintyAs2SE()) - 1) < 1e-4);
        const arma::vec points = upbt::dataOf(QStringLiteral("Final Pb206/U238 age"));
        QVERIFY(arma::uvec(arma::find_finite(points)).n_elem > 1000);

        // The automatic down-hole fit passed over the exponential, which cannot follow this falling and
        // rising profile, and says which model it took.
        const UPbGeochronology::DownholeMap map = m_downhole;
        for (const UPbGeochronology::DownholeStruct &record : map) {
            if (record.fitData.is_empty())
                continue;
            QVERIFY2(record.fitFunction <= UPbGeochronology::DoubleExponential &&
                         record.fitNote.contains(UPbGeochronology::modelName(record.fitFunction)),
                     qPrintable(record.fitNote));
            QVERIFY(record.fitData.is_finite());
            qInfo("down-hole fit: %s", qPrintable(record.fitNote));
        }
    }

    void commonLead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("method");
        for (const char *method : {"204Pb", "207Pb"}) {
            QTest::addRow("shared %s", method) << sharedFolder() << QString::fromLatin1(method);
            QTest::addRow("seed 7 %s", method) << m_otherFolder << QString::fromLatin1(method);
            QTest::addRow("3300-3500 Ma %s", method) << m_oldFolder << QString::fromLatin1(method);
        }
    }

    void commonLead()
    {
        QFETCH(QString, folder);
        QFETCH(QString, method);
        if (folder.isEmpty())
            QSKIP("the simulator could not write a second session");
        QList<Spot> plain;
        QString problem = runOn(folder, plain, QStringLiteral("None"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QMap<QString, Result> uncorrected;
        for (const Spot &s : qAsConst(plain))
            if (s.unknown())
                uncorrected.insert(s.file, resultOf(s, QStringLiteral("Final Pb206/U238 age")));

        QList<Spot> spots;
        problem = runOn(folder, spots, method);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A few counts per sweep on mass 204 (and the scatter of each blank's mean, which the 2SE of a
        // selection leaves out) limit the 204Pb method: its checks take three standard errors.
        const double spread = method == QLatin1String("204Pb") ? 1.5 : 1.0;
        int common = 0;
        for (const Spot &s : qAsConst(spots)) {
            if (!s.unknown())
                continue;
            const Result corrected = resultOf(s, QStringLiteral("Final Pb206/U238 Pbc age"));
            const Result f206 = resultOf(s, QStringLiteral("f206"));
            if (s.commonFraction() > 0 && method == QLatin1String("207Pb") && folder == m_oldFolder) {
                // Above 3.2 Ga the line from present-day common lead runs nearly along concordia: a few per
                // cent of common lead move the point by less than the counting scatter (2 % at 3420 Ma:
                // f206 0.001 at the uncorrected age). The method can only take some off, never add.
                ++common;
                QVERIFY2(f206.value() >= 0 && corrected.value() <= uncorrected.value(s.file).value() + 1e-9,
                         qPrintable(describe(s, corrected.value(), s.age68(), twoSE(corrected)) +
                                    QStringLiteral(", f206 %1").arg(f206.value())));
                continue;
            }
            if (s.commonFraction() > 0) {
                ++common;
                QVERIFY2(std::fabs(corrected.value() / s.age68() - 1) <
                             std::max(0.01, spread * twoSE(corrected) / s.age68()),
                         qPrintable(describe(s, corrected.value(), s.age68(), twoSE(corrected)) +
                                    QStringLiteral(", f206 %1").arg(f206.value())));
                continue;
            }
            // The 207Pb method forces concordance: a spot that lost lead is moved, as the method means.
            if (method == QLatin1String("207Pb") && s.leadLoss() > 0)
                continue;
            const Result before = uncorrected.value(s.file);
            QVERIFY2(std::fabs(corrected.value() - before.value()) <= spread * twoSE(corrected),
                     qPrintable(describe(s, corrected.value(), before.value(), twoSE(corrected)) +
                                QStringLiteral(", f206 %1").arg(f206.value())));
        }
        QVERIFY(common >= 2);
        if (folder == m_otherFolder)
            QCOMPARE(common, 3);
        if (folder == m_oldFolder)
            QCOMPARE(common, 2);
    }
};

MIRELO_TEST(TestUPbSimulated)
#include "tst_upbsimulated.moc"
