#include "reduce/reducearguments.h"
#include "reduce/reduceconfig.h"
#include "testregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The command line and the config file, checked before any file is read.
class TestReduceConfig : public QObject
{
    Q_OBJECT

private:
    static QVariantMap schemeDefaults()
    {
        return {{QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam")},
                {QStringLiteral("Full-Quant"), true},
                {QStringLiteral("MaskCutoff"), 1000.0},
                {QStringLiteral("MaskTrim"), 0},
                {QStringLiteral("MaskResults"), false},
                {QStringLiteral("MaskMethod"), QStringLiteral("Laser log")}};
    }

private slots:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no scheme") << QStringList{"in", "--out", "r.csv"} << "--scheme is missing";
        QTest::newRow("unknown scheme") << QStringList{"in", "--scheme", "x", "--out", "r.csv"} << "unknown scheme";
        QTest::newRow("no output") << QStringList{"in", "--scheme", "u-pb"} << "--out is missing";
        QTest::newRow("other suffix") << QStringList{"in", "--scheme", "u-pb", "--out", "r.txt"} << ".xlsx or .csv";
        QTest::newRow("no input") << QStringList{"--scheme", "u-pb", "--out", "r.csv"} << "no input";
        QTest::newRow("value missing") << QStringList{"in", "--scheme", "u-pb", "--out"} << "--out needs a value";
        QTest::newRow("unknown option") << QStringList{"in", "--scheme", "u-pb", "--fast"} << "unknown option --fast";
        QTest::newRow("empty laser log") << QStringList{"in", "--laser-log", "--scheme", "u-pb", "--out", "r.csv"}
                                         << "at least one file";
        QTest::newRow("session suffix") << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv", "--session", "s.h5"}
                                        << "ends in .mi4";
        QTest::newRow("rerun with log") << QStringList{"--session", "s.mi4", "--laser-log", "l.csv",
                                                       "--scheme",  "u-pb",  "--out",       "r.csv"}
                                        << "needs data files";
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QString said;
        ReduceArguments::parse(arguments, said);
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    void argumentsOfARun()
    {
        QString error;
        const ReduceArguments run =
            ReduceArguments::parse({"a", "b/", "--laser-log", "l1.csv", "l2.csv", "--scheme", "trace-elements", "--out",
                                    "r.xlsx", "--session", "s.mi4", "--config", "c.json"},
                                   error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(run.inputs, (QStringList{"a", "b/"}));
        QCOMPARE(run.laserLogs, (QStringList{"l1.csv", "l2.csv"}));
        QCOMPARE(run.scheme, ReduceArguments::Scheme::TraceElements);
        QVERIFY(!run.rerun());
        const ReduceArguments again =
            ReduceArguments::parse({"--session", "s.mi4", "--scheme", "u-pb", "--out", "r.csv"}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(again.rerun());
    }

    void badConfigs_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key") << QByteArray(R"({"group": []})") << "unknown key \"group\" in the config";
        QTest::newRow("groups not a list") << QByteArray(R"({"groups": {}})") << "groups must be a list";
        QTest::newRow("rule key") << QByteArray(R"({"groups": [{"pattern": "a*", "grp": "x"}]})")
                                  << "unknown key \"grp\" in groups[0]";
        QTest::newRow("rule without target")
            << QByteArray(R"({"groups": [{"pattern": "a*"}]})") << "groups[0] needs a \"group\" or a \"material\"";
        QTest::newRow("pattern a number") << QByteArray(R"({"groups": [{"pattern": 3, "group": "x"}]})")
                                          << "groups[0].pattern must be a text, not a number";
        QTest::newRow("setting unknown") << QByteArray(R"({"settings": {"IndexChanel": "U238"}})")
                                         << "unknown key \"IndexChanel\" in settings";
        QTest::newRow("setting type") << QByteArray(R"({"settings": {"Full-Quant": "yes"}})")
                                      << "settings.Full-Quant must be true or false, not a text";
        QTest::newRow("integer setting as text")
            << QByteArray(R"({"settings": {"MaskTrim": "2"}})") << "settings.MaskTrim must be a number";
        QTest::newRow("standard value")
            << QByteArray(R"({"internalStandard": {"channel": "Ca43", "value": "40", "units": "wtpc"}})")
            << "internalStandard.value must be a number";
        QTest::newRow("standard units")
            << QByteArray(R"({"internalStandard": {"channel": "Ca43", "value": 40, "units": "%"}})")
            << "internalStandard.units must be one of";
        QTest::newRow("trim negative") << QByteArray(R"({"selections": {"startTrim": -1}})")
                                       << "selections.startTrim must not be negative";
        QTest::newRow("export key") << QByteArray(R"({"export": {"excel": true}})")
                                    << "unknown key \"excel\" in export";
        QTest::newRow("export type") << QByteArray(R"({"export": {"groupstats": 1}})")
                                     << "export.groupstats must be true or false";
        QTest::newRow("date format importer")
            << QByteArray(R"({"dateFormats": {"icap": "dd/MM/yyyy"}})") << "unknown key \"icap\" in dateFormats";
        QTest::newRow("export text") << QByteArray(R"({"export": {"groups": true}})") << "export.groups must be a text";
    }

    void badConfigs()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QString said;
        ReduceConfig::fromJson(QJsonDocument::fromJson(json).object(), ReduceArguments::Scheme::TraceElements,
                               schemeDefaults(), said);
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    // What --write-config writes reads back as the same config, and patterns take wildcards.
    void configRoundTrip()
    {
        QString error;
        const QByteArray json = R"({"groups": [{"pattern": "STD-* #1", "material": "G_NIST610"},
                                               {"pattern": "Sample-?", "group": "Calcite"}],
                                    "primary": "G_NIST610",
                                    "internalStandard": {"channel": "Ca43", "value": 40.04, "units": "wtpc"},
                                    "settings": {"Full-Quant": false, "MaskTrim": 2},
                                    "selections": {"threshold": 5000, "startTrim": 3},
                                    "export": {"timeseries": true},
                                    "dateFormats": {"agilent": "MMM dd yyyy hh mm ss"}})";
        const ReduceConfig config = ReduceConfig::fromJson(
            QJsonDocument::fromJson(json).object(), ReduceArguments::Scheme::TraceElements, schemeDefaults(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(config.ruleFor(QStringLiteral("STD-2 #1"))->material, QStringLiteral("G_NIST610"));
        QVERIFY(!config.ruleFor(QStringLiteral("STD-2 #2")));
        QCOMPARE(config.ruleFor(QStringLiteral("Sample-3"))->group, QStringLiteral("Calcite"));
        QVERIFY(!config.ruleFor(QStringLiteral("Sample-13")));
        QCOMPARE(config.finder.threshold, 5000.0);
        QCOMPARE(config.finder.startTrim, 3.0);
        QCOMPARE(config.exportOptions.value(QStringLiteral("timeseries")).toBool(), true);
        QCOMPARE(config.dateFormats.value(QStringLiteral("agilent")).toString(),
                 QStringLiteral("MMM dd yyyy hh mm ss"));

        const QJsonObject written = config.toJson(schemeDefaults());
        const ReduceConfig again =
            ReduceConfig::fromJson(written, ReduceArguments::Scheme::TraceElements, schemeDefaults(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(again.toJson(schemeDefaults()), written);
        QCOMPARE(again.settings.value(QStringLiteral("MaskTrim")).toInt(), 2);
        QCOMPARE(again.internalStandard.units, QStringLiteral("wtpc"));
    }
};

MIRELO_TEST(TestReduceConfig)
#include "tst_reduceconfig.moc"
