/*
 * Checks how the command line, the JSON config, the export options file and the choice of plug-ins
 * are read, and which message each fault gives. Most tests are pairs: a slot ending in _data fills
 * a table, and the slot without that ending runs once for each row, fetching the columns by name,
 * so names and types must agree in both. Error rows hold only a piece of the message, which leaves
 * the rest of its wording free. The plug-in tests write small files into a temporary folder, and
 * one sets the shared PluginFileFilter, which has to be cleared again.
 */
#include "plugins/pluginfilefilter.h"
#include "reduce/exportoptionsfile.h"
#include "reduce/reducearguments.h"
#include "reduce/reduceconfig.h"
#include "reduce/runplugins.h"
#include "testregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_reduceconfig {

// Replaces an existing file but makes no folders, so tests that write into a subfolder call
// mkpath() first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The plug-in files of a build, by name.
const QStringList s_pluginFiles{"exporter_results_csv.so",     "exporter_results_xlsx.so", "exporter_session_h5.so",
                                "importer_cdf_perkinelmer.so", "importer_csv_agilent.so",  "importer_csv_icap.so",
                                "importer_fin_element.so",     "importer_session_h5.so",   "importer_xml_neoma.so"};

} // namespace tst_reduceconfig

// The command line and the config file, checked before any file is read.
class TestReduceConfig : public QObject
{
    Q_OBJECT

private:
    // The scheme settings that ReduceConfig::fromJson() is given to check against. Both the keys
    // and the value types count: "IndexChanel" is refused because it is not among them, and "yes"
    // for Full-Quant because the default here is a bool. Changing a type here changes which rows
    // of badConfigs_data() hold.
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
        // Most rows are a valid command with one thing wrong, so that the message can be tied to
        // that fault. An empty error means the arguments must be accepted.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no scheme") << QStringList{"in", "--out", "r.csv"} << "--scheme is missing";
        // A re-run from a session may leave out the scheme, but the next row shows that writing a
        // config from that session may not.
        QTest::newRow("re-run, no scheme") << QStringList{"--session", "s.mi4", "--out", "r.csv"} << QString();
        QTest::newRow("re-run's config, no scheme")
            << QStringList{"--session", "s.mi4", "--write-config", "-"} << "--scheme is missing";
        QTest::newRow("unknown scheme") << QStringList{"in", "--scheme", "x", "--out", "r.csv"} << "unknown scheme";
        QTest::newRow("no output") << QStringList{"in", "--scheme", "u-pb"} << "--out is missing";
        QTest::newRow("other suffix") << QStringList{"in", "--scheme", "u-pb", "--out", "r.txt"} << ".xlsx or .csv";
        QTest::newRow("no input") << QStringList{"--scheme", "u-pb", "--out", "r.csv"} << "no input";
        // Nothing follows --out here, so there is no word that could be taken as its value.
        QTest::newRow("value missing") << QStringList{"in", "--scheme", "u-pb", "--out"} << "--out needs a value";
        // --out is absent too, yet the message must be about --fast: the unknown option is
        // reported ahead of the missing output.
        QTest::newRow("unknown option") << QStringList{"in", "--scheme", "u-pb", "--fast"} << "unknown option --fast";
        // Three ways to miss a whole number of at least 1: too small here, then a word, then a
        // fraction, which must be refused and not cut to 1.
        QTest::newRow("no threads") << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv", "--threads", "0"}
                                    << "--threads 0: a whole number of at least 1";
        QTest::newRow("threads a word") << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv", "--threads", "all"}
                                        << "--threads all: a whole";
        QTest::newRow("threads a fraction")
            << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv", "--threads", "1.5"} << "--threads 1.5: a whole";
        // The list of log files ends at the next option, and as --scheme follows directly it holds
        // nothing.
        QTest::newRow("empty laser log") << QStringList{"in", "--laser-log", "--scheme", "u-pb", "--out", "r.csv"}
                                         << "at least one file";
        QTest::newRow("session suffix") << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv", "--session", "s.h5"}
                                        << "ends in .mi4";
        // This option must stand alone: even a --config beside it is refused.
        QTest::newRow("export defaults and more")
            << QStringList{"--write-export-config", "-", "--config", "c.json"} << "takes no other option";
        QTest::newRow("export config with write-config")
            << QStringList{"--write-config", "-", "--scheme", "u-pb", "--export-config", "e.json"}
            << "--write-config takes only --scheme";
        // Without data files, --session makes this a re-run, and a laser log is accepted only
        // together with data files.
        QTest::newRow("rerun with log") << QStringList{"--session", "s.mi4", "--laser-log", "l.csv",
                                                       "--scheme",  "u-pb",  "--out",       "r.csv"}
                                        << "needs data files";
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QString said;
        // The parsed result is dropped on purpose: this test looks only at the message, and
        // argumentsOfARun() looks at the values.
        ReduceArguments::parse(arguments, said);
        // Needed because every text contains the empty text: with the check below alone, a row
        // that expects success would pass on any error.
        if (error.isEmpty())
            QCOMPARE(said, QString());
        else
            QVERIFY2(said.contains(error), qPrintable(said));
    }

    void argumentsOfARun()
    {
        QString error;
        // One option can take several values: --laser-log collects l1.csv and l2.csv and stops at
        // --scheme. The inputs keep their order and spelling, the slash of "b/" included.
        const ReduceArguments run =
            ReduceArguments::parse({"a", "b/", "--laser-log", "l1.csv", "l2.csv", "--scheme", "trace-elements", "--out",
                                    "r.xlsx", "--session", "s.mi4", "--config", "c.json", "--threads", "2"},
                                   error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(run.inputs, (QStringList{"a", "b/"}));
        QCOMPARE(run.threads, 2);
        QCOMPARE(run.laserLogs, (QStringList{"l1.csv", "l2.csv"}));
        QCOMPARE(run.scheme, ReduceArguments::Scheme::TraceElements);
        // --session is given here too, but with inputs beside it the run is not a re-run. The next
        // command has the session alone and is one.
        QVERIFY(!run.rerun());
        const ReduceArguments again =
            ReduceArguments::parse({"--session", "s.mi4", "--scheme", "u-pb", "--out", "r.csv"}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(again.rerun());
        // 0 means that --threads was not given. It cannot be mistaken for a user's choice, since
        // "--threads 0" is refused.
        QCOMPARE(again.threads, 0);
    }

    void badConfigs_data()
    {
        // The messages give the path to the fault, with list entries counted from 0: the first
        // rule is groups[0].
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // One letter short of "groups": a misspelled key has to stop the run, or its rules would
        // be dropped without a word.
        QTest::newRow("unknown key") << QByteArray(R"({"group": []})") << "unknown key \"group\" in the config";
        QTest::newRow("groups not a list") << QByteArray(R"({"groups": {}})") << "groups must be a list";
        QTest::newRow("rule key") << QByteArray(R"({"groups": [{"pattern": "a*", "grp": "x"}]})")
                                  << "unknown key \"grp\" in groups[0]";
        // A pattern alone would match samples without saying what to do with them, so one of the
        // two targets is required.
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
        // A number in quotes is still a text and is not converted. The valid form, 40.04 without
        // quotes, is in configRoundTrip().
        QTest::newRow("standard value")
            << QByteArray(R"({"internalStandard": {"channel": "Ca43", "value": "40", "units": "wtpc"}})")
            << "internalStandard.value must be a number";
        // "%" is refused although "wtpc" is accepted in configRoundTrip(): the units come from a
        // fixed list.
        QTest::newRow("standard units")
            << QByteArray(R"({"internalStandard": {"channel": "Ca43", "value": 40, "units": "%"}})")
            << "internalStandard.units must be one of";
        QTest::newRow("trim negative") << QByteArray(R"({"selections": {"startTrim": -1}})")
                                       << "selections.startTrim must not be negative";
        // The file format is not an export option. The suffix given to --out decides it, as the
        // "other suffix" row of arguments_data() shows.
        QTest::newRow("export key") << QByteArray(R"({"export": {"excel": true}})")
                                    << "unknown key \"excel\" in export";
        // 1 is not taken for true: a flag must be a JSON true or false.
        QTest::newRow("export type") << QByteArray(R"({"export": {"groupstats": 1}})")
                                     << "export.groupstats must be true or false";
        // The keys name importers, and not each importer has one: "icap" is refused, while
        // configRoundTrip() uses "agilent".
        QTest::newRow("date format importer")
            << QByteArray(R"({"dateFormats": {"icap": "dd/MM/yyyy"}})") << "unknown key \"icap\" in dateFormats";
        QTest::newRow("export text") << QByteArray(R"({"export": {"groups": true}})") << "export.groups must be a text";
        QTest::newRow("export sorting") << QByteArray(R"({"export": {"sorting": "by name"}})")
                                        << "export.sorting must be one of by time, by group then time";
    }

    void badConfigs()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QString said;
        // fromJson() gets an object and not the raw text. A typing error in a row's JSON would
        // turn into an empty object here, and the row would then fail for want of its message.
        ReduceConfig::fromJson(QJsonDocument::fromJson(json).object(), ReduceArguments::Scheme::TraceElements,
                               schemeDefaults(), said);
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    // A file of export options: every fault named with the file, the options left as they were.
    void badExportConfigs_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // These messages name the bare key, as in "stats must be", where the same options inside a
        // config carry the prefix "export.".
        QTest::newRow("unknown key") << QByteArray(R"({"groupstats": false, "xlsx": true})")
                                     << "unknown key \"xlsx\" in the export config";
        QTest::newRow("suffix decides") << QByteArray(R"({"csv": true})") << "unknown key \"csv\"";
        QTest::newRow("flag as text") << QByteArray(R"({"timeseries": "yes"})")
                                      << "timeseries must be true or false, not a text";
        QTest::newRow("flag as number") << QByteArray(R"({"stats": 1})") << "stats must be true or false, not a number";
        QTest::newRow("text as flag") << QByteArray(R"({"channels": false})") << "channels must be a text";
        QTest::newRow("sorting") << QByteArray(R"({"sorting": "by name"})") << "sorting must be one of by time";
        // Cut off after the colon, so the parser itself fails. The next row is valid JSON with a
        // list at the top, and needs a message of its own.
        QTest::newRow("not json") << QByteArray(R"({"stats": )") << "is not JSON";
        QTest::newRow("a list") << QByteArray(R"([{"stats": true}])") << "must hold one JSON object";
        // Empty bytes tell the test to write no file at all, so this row stands for a missing file
        // and not for an empty one.
        QTest::newRow("no file") << QByteArray() << "cannot be read";
    }

    void badExportConfigs()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("export.json"));
        // For the "no file" row the path stays unused, and read() has to report that it cannot
        // open it.
        if (!json.isEmpty())
            QVERIFY(tst_reduceconfig::writeFile(path, json));
        const QVariantMap base = ExportOptionsFile::defaults();
        QString said;
        const QVariantMap options = ExportOptionsFile::read(path, base, said);
        QVERIFY2(said.contains(error) && said.contains(path), qPrintable(said));
        // Holds for the rows that have a good key beside the bad one, too: the file is taken whole
        // or not at all.
        QCOMPARE(options, base);
    }

    // The defaults as --write-export-config writes them read back unchanged; a file changes only its
    // own keys, over the config's "export".
    void exportConfigOverConfig()
    {
        QTemporaryDir folder;
        const QString defaultsFile = folder.filePath(QStringLiteral("defaults.json"));
        const QVariantMap defaults = ExportOptionsFile::defaults();
        QVERIFY(
            tst_reduceconfig::writeFile(defaultsFile, QJsonDocument(QJsonObject::fromVariantMap(defaults)).toJson()));
        QString error;
        // The base is an empty map, so each value must come from the file. With the defaults as
        // base, the comparison would hold even if nothing had been read.
        QCOMPARE(ExportOptionsFile::read(defaultsFile, QVariantMap(), error), defaults);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // QVariantMap gives its keys sorted, so the declared keys are sorted to match. The
        // comparison then fails if either list has a key that the other lacks.
        QCOMPARE(QStringList(defaults.keys()), [] {
            QStringList keys = ExportOptionsFile::keys();
            keys.sort();
            return keys;
        }());

        // The lower layer: log is switched on and groupstats off, and the file written next names
        // groupstats again but not log.
        const ReduceConfig config = ReduceConfig::fromJson(
            QJsonDocument::fromJson(R"({"export": {"log": true, "groupstats": false}})").object(),
            ReduceArguments::Scheme::TraceElements, schemeDefaults(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString file = folder.filePath(QStringLiteral("export.json"));
        QVERIFY(tst_reduceconfig::writeFile(file, R"({"groupstats": true, "sorting": "by time", "timeseries": true})"));
        const QVariantMap options = ExportOptionsFile::read(file, config.exportOptions, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Each of these checks has its own source: log comes from the config, groupstats from the
        // file against the config's false, and timeseries and sorting from the file alone. mean is
        // named by neither and must still have its default.
        QCOMPARE(options.value(QStringLiteral("log")), QVariant(true));
        QCOMPARE(options.value(QStringLiteral("groupstats")), QVariant(true));
        QCOMPARE(options.value(QStringLiteral("timeseries")), QVariant(true));
        QCOMPARE(options.value(QStringLiteral("sorting")), QVariant(QStringLiteral("by time")));
        QCOMPARE(options.value(QStringLiteral("mean")), defaults.value(QStringLiteral("mean")));
        QVERIFY(!options.contains(QStringLiteral("excel")) && !options.contains(QStringLiteral("csv")));
    }

    // The plug-ins a run loads: those of its inputs' suffixes, its output and its session; every
    // importer when a suffix names none, so no file is left out that a full discovery would read.
    void runPlugins_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("loaded");
        // The expected names must stand in the order of s_pluginFiles, because runPlugins()
        // collects the accepted ones in that order. Both CSV importers are in, since a file name
        // gives the suffix but not the instrument.
        const QStringList csvRun{"exporter_results_csv", "importer_csv_agilent", "importer_csv_icap"};
        // B.CSV counts as csv despite its capitals. The hidden .txt file must be passed over, or
        // its suffix, which no importer name has, would bring in every importer.
        QTest::newRow("csv folder") << QStringList{"in/A.csv", "in/B.CSV", "in/.hidden.txt"}
                                    << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv"} << csvRun;
        // Beside data files the session is something to write, so its exporter is loaded and its
        // importer is not. The "re-run" row is the reverse.
        QTest::newRow("workbook and session")
            << QStringList{"in/A.csv"} << QStringList{"in", "--scheme", "u-pb", "--out", "r.xlsx", "--session", "s.mi4"}
            << QStringList{"exporter_results_xlsx", "exporter_session_h5", "importer_csv_agilent", "importer_csv_icap"};
        QTest::newRow("two kinds") << QStringList{"a.xml", "in/A.csv"}
                                   << QStringList{"a.xml", "in", "--scheme", "u-pb", "--out", "r.csv"}
                                   << csvRun + QStringList{"importer_xml_neoma"};
        // One unmatched suffix is enough to load every importer, even though A.csv alone would
        // need only two.
        QTest::newRow("a suffix no name gives")
            << QStringList{"in/A.csv", "in/B.FIN2"} << QStringList{"in", "--scheme", "u-pb", "--out", "r.csv"}
            << QStringList{"exporter_results_csv", "importer_cdf_perkinelmer", "importer_csv_agilent",
                           "importer_csv_icap",    "importer_fin_element",     "importer_session_h5",
                           "importer_xml_neoma"};
        // Nothing is created for this row, so there is no suffix to choose by, and the choice
        // falls back to every importer.
        QTest::newRow("missing input") << QStringList{} << QStringList{"nowhere", "--scheme", "u-pb", "--out", "r.csv"}
                                       << QStringList{"exporter_results_csv", "importer_cdf_perkinelmer",
                                                      "importer_csv_agilent", "importer_csv_icap",
                                                      "importer_fin_element", "importer_session_h5",
                                                      "importer_xml_neoma"};
        QTest::newRow("re-run") << QStringList{"s.mi4"}
                                << QStringList{"--session", "s.mi4", "--scheme", "u-pb", "--out", "r.xlsx"}
                                << QStringList{"exporter_results_xlsx", "importer_session_h5"};
    }

    void runPlugins()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, loaded);
        QTemporaryDir root;
        const QDir here(root.path());
        QVERIFY(here.mkpath(QStringLiteral("plugins")) && here.mkpath(QStringLiteral("in")));
        // One byte is enough: the filter goes by file names, and the test loads none of these
        // files.
        for (const QString &name : tst_reduceconfig::s_pluginFiles)
            QVERIFY(tst_reduceconfig::writeFile(here.filePath(QStringLiteral("plugins/") + name), "x"));
        for (const QString &name : files)
            QVERIFY(tst_reduceconfig::writeFile(here.filePath(name), "x"));
        QStringList absolute;
        // Makes the input folders absolute, so that "in" becomes a path inside the temporary
        // folder. Options, the scheme name and words with a dot, such as r.csv, stay as they are.
        for (const QString &argument : arguments)
            absolute << (argument.startsWith(QLatin1String("--")) || argument.contains(QLatin1Char('.')) ||
                                 argument == QLatin1String("u-pb")
                             ? argument
                             : here.filePath(argument));
        // The loop above skipped these two for their dot, but as inputs they must be found on
        // disk. A new row with another dotted input has to be added here.
        for (QString &argument : absolute)
            if (argument == QLatin1String("a.xml") || argument == QLatin1String("s.mi4"))
                argument = here.filePath(argument);
        QString error;
        const ReduceArguments parsed = ReduceArguments::parse(absolute, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        PluginFileFilter::set(RunPlugins::wildcards(parsed, here.filePath(QStringLiteral("plugins"))));
        QStringList accepted;
        for (const QString &name : tst_reduceconfig::s_pluginFiles)
            if (PluginFileFilter::accepts(name))
                accepted << QFileInfo(name).completeBaseName();
        // Cleared before the comparison, because a failing QCOMPARE leaves the function at once
        // and the filter would stay set for later tests.
        PluginFileFilter::set({});
        QCOMPARE(accepted, loaded);
        // With the filter cleared every name passes again, even an importer that the CSV rows keep
        // out.
        QVERIFY(PluginFileFilter::accepts(QStringLiteral("importer_xml_neoma.so")));
    }

    // An importer whose declared probe none of the inputs passes is left unloaded; one without a
    // probe, and any other plug-in, is loaded; a re-run of a session tests nothing.
    void runPluginsByContent_data()
    {
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<bool>("loaded");
        // "Acquired : " is on the third line of A.csv, so 3 lines reach it. "Other" is in none of
        // the files, which shows that one of the listed texts is enough.
        QTest::newRow("a file passes") << QByteArray(R"({"lines": 3, "contains": ["Other", "Acquired : "]})") << true;
        QTest::newRow("no file passes") << QByteArray(R"({"lines": 20, "contains": ["Machine=X"]})") << false;
        QTest::newRow("beyond its lines") << QByteArray(R"({"lines": 2, "contains": ["Acquired : "]})") << false;
        QTest::newRow("no probe") << QByteArray("{}") << true;
        // A probe that cannot be understood counts as no probe, so the importer is loaded and not
        // lost through a mistake in its metadata.
        QTest::newRow("malformed probe") << QByteArray(R"({"lines": 3, "contains": [1]})") << true;
    }

    void runPluginsByContent()
    {
        QFETCH(QByteArray, probe);
        QFETCH(bool, loaded);
        QTemporaryDir root;
        const QDir here(root.path());
        QVERIFY(here.mkpath(QStringLiteral("in")));
        QVERIFY(tst_reduceconfig::writeFile(here.filePath(QStringLiteral("in/A.csv")), "one\ntwo\r\nAcquired : x\n"));
        QVERIFY(tst_reduceconfig::writeFile(here.filePath(QStringLiteral("in/B.csv")), "Time,1\n"));
        // Given by its own path, next to the folder, so both kinds of input are covered. It passes
        // no probe, which must not outweigh A.csv.
        QVERIFY(tst_reduceconfig::writeFile(here.filePath(QStringLiteral("single.csv")), "Region,2\n"));
        // Laid out as QPluginLoader::metaData() gives it, with the plug-in's own JSON under
        // "MetaData". The probe is parsed inside a wrapper object and taken out again by its key.
        const QJsonObject metaData{
            {QStringLiteral("IID"), QStringLiteral("x")},
            {QStringLiteral("MetaData"),
             QJsonObject{{QStringLiteral("probe"), QJsonDocument::fromJson("{\"p\": " + probe + "}")["p"]}}}};

        QString error;
        const QStringList run{here.filePath(QStringLiteral("in")),
                              here.filePath(QStringLiteral("single.csv")),
                              "--scheme",
                              "u-pb",
                              "--out",
                              "r.csv"};
        const auto test = RunPlugins::contentTest(ReduceArguments::parse(run, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(test);
        QCOMPARE(test(metaData), loaded);
        // No "MetaData" and so no probe: such a plug-in is accepted whatever the row's probe says.
        QVERIFY(test(QJsonObject{{QStringLiteral("IID"), QStringLiteral("exporter")}}));

        QVERIFY(tst_reduceconfig::writeFile(here.filePath(QStringLiteral("s.mi4")), "x"));
        const QStringList rerun{"--session", here.filePath(QStringLiteral("s.mi4")), "--out", "r.csv"};
        // For a re-run the returned test itself is empty, so a caller has to check it before
        // calling it.
        QVERIFY(!RunPlugins::contentTest(ReduceArguments::parse(rerun, error)));
    }

    // What --write-config writes reads back as the same config, and patterns take wildcards.
    void configRoundTrip()
    {
        QString error;
        // Settings differ from schemeDefaults() on purpose: MaskTrim is 2 against 0 and Full-Quant
        // false against true, so a value that got lost would show.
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
        // A pattern has to fit the whole name: in "STD-* #1" the star takes the "2" of "STD-2 #1",
        // while "STD-2 #2" fails on its last character and gets no rule.
        QCOMPARE(config.ruleFor(QStringLiteral("STD-2 #1"))->material, QStringLiteral("G_NIST610"));
        QVERIFY(!config.ruleFor(QStringLiteral("STD-2 #2")));
        QCOMPARE(config.ruleFor(QStringLiteral("Sample-3"))->group, QStringLiteral("Calcite"));
        // "?" stands for exactly one character: "3" fits, "13" is one too many.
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
        // Compares the JSON of both passes. A field that toJson() left out would be missing from
        // both and go unnoticed, so the two checks below look at values that came through the
        // second reading.
        QCOMPARE(again.toJson(schemeDefaults()), written);
        QCOMPARE(again.settings.value(QStringLiteral("MaskTrim")).toInt(), 2);
        QCOMPARE(again.internalStandard.units, QStringLiteral("wtpc"));
    }
};

MIRELO_TEST(TestReduceConfig)
#include "tst_reduceconfig.moc"
