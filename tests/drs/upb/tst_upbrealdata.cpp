/*
 * Runs the U-Pb scheme from import to final age on two measured zircon exports. The originals have
 * no Pb207, so the first test expects the run to end with an error and leave no "_CPS" channels.
 * For the second, initTestCase() writes copies with a generated Pb207 into a temporary folder, and
 * the run must finish with an age near the known one. That test also works out the
 * baseline-subtracted rates from the files and compares them with the session's channels, row by
 * row.
 */
#include "testregistry.h"
#include "upbrealsession.h"

#include <QtTest>

#include <cmath>

using namespace upbrealdata;

class TestUPbRealData : public QObject
{
    Q_OBJECT

    QString m_folder;
    // The folder is removed together with the test object, so the copies last for all its tests.
    QTemporaryDir m_copies;

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/zircon");
        // A skip in initTestCase() makes Qt Test leave out all test functions of the class, so a
        // checkout without the exports does not fail.
        if (!QDir(m_folder).exists())
            QSKIP(qPrintable(m_folder + QStringLiteral(" is missing: the real exports are not beside this checkout")));
        for (const char *name : {"Temora-5.csv", "Temora-6.csv"})
            QVERIFY(writeWithPb207(QDir(m_folder).filePath(QString::fromLatin1(name)),
                                   m_copies.filePath(QString::fromLatin1(name))));
    }

    void asTheyAreLackPb207()
    {
        // import() returns a text that is empty on success, which is why the text itself is shown
        // on failure.
        const QString problem = import({QDir(m_folder).filePath(QStringLiteral("Temora-5.csv")),
                                        QDir(m_folder).filePath(QStringLiteral("Temora-6.csv"))});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        selections(readExport(QDir(m_folder).filePath(QStringLiteral("Temora-5.csv"))),
                   readExport(QDir(m_folder).filePath(QStringLiteral("Temora-6.csv"))));
        UPbGeochronology scheme;
        configure(scheme);
        QStringList messages;
        // The direct connection adds each message as it is emitted, so none is still waiting in an
        // event queue when the list is read.
        connect(
            &scheme, &DataReductionScheme::message, &scheme, [&](const QString &m) { messages << m; },
            Qt::DirectConnection);
        // The log is shared by the whole program, so the count taken here limits the search to
        // entries of this run.
        const unsigned long mark = MiLog().messageCount();
        run(scheme);
        QVERIFY(!scheme.finishedSuccessfully());
        QCOMPARE(messages.last(),
                 QStringLiteral("Error: A required channel (one or more of 206, 207, 238) is missing."));
        QStringList entries;
        for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
            entries << MiLog().entryAt(i)->message();
        const int info = entries.indexOf(
            QStringLiteral("U-Pb Geochronology DRS could not find Pb208. 208Pb/232Th channels will not be calculated"));
        const int error = entries.indexOf(QStringLiteral("The U-Pb Geochronology DRS ended with the following error "
                                                         "message: A required channel (one or more of 206, 207, 238) "
                                                         "is missing."));
        // indexOf() gives -1 for a missing entry. Asking for info >= 0 and error > info shows that
        // both are there and in this order.
        QVERIFY(info >= 0 && error > info);
        QVERIFY(Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QStringLiteral("_CPS")).isEmpty());
    }

    void withAGeneratedPb207()
    {
        const Export t5 = readExport(m_copies.filePath(QStringLiteral("Temora-5.csv")));
        const Export t6 = readExport(m_copies.filePath(QStringLiteral("Temora-6.csv")));
        // The second file must start later, because the rows are joined below in the order t5, t6.
        QVERIFY(t5.counts.count(QStringLiteral("Pb207")) && t6.start > t5.start);
        const QString problem = import(
            {m_copies.filePath(QStringLiteral("Temora-5.csv")), m_copies.filePath(QStringLiteral("Temora-6.csv"))});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        selections(t5, t6);
        UPbGeochronology scheme;
        configure(scheme);
        QStringList messages;
        connect(
            &scheme, &DataReductionScheme::message, &scheme, [&](const QString &m) { messages << m; },
            Qt::DirectConnection);
        const unsigned long mark = MiLog().messageCount();
        run(scheme);
        QVERIFY2(scheme.finishedSuccessfully(), qPrintable(messages.join(QStringLiteral(" | "))));
        QCOMPARE(messages.last(), QStringLiteral("Finished!"));

        // The raw plateaus of the two zircons differ by about 1.8 %; the corrected age lands within 3 %.
        DataManager *data = Session().data();
        const auto sample = data->selectionGroup(QStringLiteral("Temora-6"))->selections().first();
        const auto age = data->timeSeries(QStringLiteral("Final Pb206/U238 age"), TimeSeriesData::tsOutput);
        // The result is the value of the final age channel over the first selection of the
        // "Temora-6" group.
        const double a = Session().results()->value(sample, age);
        QVERIFY2(std::fabs(a / kTemoraAge - 1.0) < 0.03, qPrintable(QString::number(a)));

        // "_CPS": the data less the mean of the two baseline means, where U238 passes the cutoff.
        // Each row of the exports is one point of the index time (the importer adds one after each file).
        const arma::vec index = *data->indexTime();
        arma::uvec rows;
        for (const Export *e : {&t5, &t6}) {
            // The seconds count from the start of each file, so adding the start puts them on the
            // session's time axis.
            const arma::vec times = e->start + e->seconds;
            arma::uvec at(times.n_elem);
            for (arma::uword i = 0; i < times.n_elem; ++i) {
                // Times are matched within 1 ms and not exactly, because they are sums of rounded
                // numbers. The search stops at the first hit, and a row without one fails the
                // test.
                const arma::uvec hit = arma::find(arma::abs(index - times[i]) < 1e-3, 1);
                QVERIFY(hit.n_elem == 1);
                at[i] = hit[0];
            }
            rows = arma::join_cols(rows, at);
        }
        for (const char *name : {"U238", "Pb206", "Th232"}) {
            const QString channel = QString::fromLatin1(name);
            double baseline = 0.0;
            for (const Export *e : {&t5, &t6}) {
                // The baseline window runs from 3 to 20 s. The margin of 1e-9 keeps rows whose
                // times are rounded just past an edge.
                const arma::uvec gas = arma::find(e->seconds >= 3 - 1e-9 && e->seconds <= 20 + 1e-9);
                // Each file adds half of its mean, so both weigh the same however many rows they
                // have. Means of 10 and 14 would give 5 + 7 = 12.
                baseline += arma::mean(arma::vec(e->counts.at(channel).elem(gas))) / 2.0;
            }
            const arma::vec raw = arma::join_cols(t5.counts.at(channel), t6.counts.at(channel));
            const arma::vec u238 = arma::join_cols(t5.counts.at("U238"), t6.counts.at("U238"));
            arma::vec expected = raw - baseline;
            // The mask goes by U238 for every channel, and a count of exactly 1000 is masked too.
            expected.elem(arma::find(u238 <= 1000)).fill(arma::datum::nan);
            const arma::vec cps = arma::vec(upbt::dataOf(channel + QStringLiteral("_CPS"))).elem(rows);
            // The last row of a file takes the NaN of the importer's closing point (interpolation at a knot).
            const arma::uvec finite = arma::find_finite(expected % cps);
            // At most two expected rows may be lost, one at the end of each file.
            QVERIFY(finite.n_elem + 2 >= arma::uvec(arma::find_finite(expected)).n_elem);
            QVERIFY(finite.n_elem > 50 && finite.n_elem <= arma::uvec(arma::find_finite(cps)).n_elem);
            // The equal counts show that the channel has no finite value where the expected column
            // is masked.
            QCOMPARE(arma::uvec(arma::find_finite(cps)).n_elem, arma::uvec(arma::find_finite(expected % cps)).n_elem);
            // The tolerance is a millionth of the channel's largest count, so it suits strong and
            // weak channels alike.
            QVERIFY2(arma::approx_equal(arma::vec(cps.elem(finite)), arma::vec(expected.elem(finite)), "absdiff",
                                        1e-6 * arma::abs(raw).max()),
                     name);
        }
        QStringList warnings = upbt::entriesSince(mark, LogEntry::leWarning);
        bool pbWarning = false;
        // Only the start of the warning is compared, since the rest gives the reason and may vary.
        for (const QString &w : warnings)
            pbWarning = pbWarning || w.startsWith(QStringLiteral("Couldn't calculate Pb concentration: "));
        QVERIFY2(pbWarning, qPrintable(warnings.join(QStringLiteral(" | "))));
    }
};

MIRELO_TEST(TestUPbRealData)
#include "tst_upbrealdata.moc"
