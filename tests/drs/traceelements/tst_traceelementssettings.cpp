/*
 * Checks how the TraceElementsNext scheme describes itself, which settings it starts with, how it
 * stores them and when it accepts them as valid. The tests share one global session, so each
 * starts from an emptied one, adds the channels or selections it needs, and then builds its own
 * scheme on the stack. Expected values are written out in full, so a changed default, message or
 * type fails here. Table-driven tests take their rows from the function with the same name plus
 * _data.
 */
#include "schemefixture.h"
#include "testregistry.h"
#include "traceelementsnext.h"

#include <QLabel>
#include <QMetaEnum>
#include <QtTest>

#include <memory>

class TestTraceElementsSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before each data row, so inputs
    // added for one row are gone in the next.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
        // The name has to equal drsName(), because later tests look up the session's copy under it
        // and expect it to start empty.
        Session().setDRSSettings(QStringLiteral("Trace Elements Next"), QVariantMap());
    }

    void identity()
    {
        TraceElementsNext scheme;
        QCOMPARE(scheme.drsName(), QStringLiteral("Trace Elements Next"));
        QCOMPARE(scheme.property("task_title").toString(), QStringLiteral("Trace Elements"));
        const MireloPlugin::PluginMetaData meta = scheme.metaData();
        QCOMPARE(meta.type, MireloPlugin::DRS);
        QCOMPARE(meta.name, QStringLiteral("Trace Elements Next"));
        QCOMPARE(meta.description, QStringLiteral("Standard trace elements -- quantitative or semi-quantitative"));
        QCOMPARE(meta.version, QStringLiteral("1.0"));
        QCOMPARE(meta.authors, QStringLiteral("mirelo-plenar developers"));
        QCOMPARE(meta.contact, QString());
        // value() gives a default-constructed result for a missing key, so this comparison alone
        // would pass if both sides were empty; the next check rules that out.
        QCOMPARE(meta.references, SessionManager::references.value(SessionManager::Reference(1)));
        QVERIFY(!meta.references.isEmpty());
        QCOMPARE(meta.libraryPath, QString());
        QCOMPARE(meta.pythonPath, QString());
        // Three flags compared at once, in the order valid, disabled, spareFlag.
        QCOMPARE((QList<bool>{meta.valid, meta.disabled, meta.spareFlag}), (QList<bool>{true, false, true}));

        const QMetaEnum units = QMetaEnum::fromType<TraceElementsNext::OutputUnits>();
        // keyToValue() returns -1 for an unknown key, so a renamed unit fails below, while the key
        // count catches an added one. The numbers are pinned too, so reordering the enum also
        // fails.
        QCOMPARE(units.keyCount(), 4);
        QCOMPARE((QList<int>{units.keyToValue("ppm"), units.keyToValue("ppb"), units.keyToValue("wtpc"),
                             units.keyToValue("wtpc_oxide")}),
                 (QList<int>{0, 1, 2, 3}));

        // Made through the meta-object and through the plug-in interface alike.
        std::unique_ptr<QObject> made(TraceElementsNext::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<TraceElementsNext *>(made.get()));
        // The caller owns the new object; the unique_ptr deletes it at the end of the test.
        std::unique_ptr<QObject> fresh(scheme.newInstance());
        QVERIFY(qobject_cast<TraceElementsNext *>(fresh.get()));
        QVERIFY(fresh.get() != &scheme);
        QVERIFY(qobject_cast<MireloPlugin::PluginInterface *>(fresh.get()));
        const QMetaObject *mo = &TraceElementsNext::staticMetaObject;
        // indexOfMethod() gives -1 for a missing method and an index below methodOffset() for one
        // declared only in a base class. Both fail, so the scheme itself must declare these.
        // Signatures are in normalised form, without spaces or const references.
        for (const char *method :
             {"runDRS()", "settingsWidget()", "PTsettingsWidget()", "setSetting(QString,QVariant)", "settings()"})
            QVERIFY2(mo->indexOfMethod(method) >= mo->methodOffset(), method);
    }

    void defaults_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("index");
        QTest::newRow("no inputs") << QStringList() << "TotalBeam";
        // With inputs present, the first one added becomes the index and mask channel in place of
        // TotalBeam.
        QTest::newRow("Li7 then Na23") << QStringList{QStringLiteral("Li7"), QStringLiteral("Na23")} << "Li7";
    }

    void defaults()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, index);
        const auto time = te::timeAxis();
        for (const QString &name : inputs)
            te::addInput({name, name.left(2), 0, 0, 0}, time);
        // Built after the inputs, so they already exist whenever the scheme looks for its default
        // channel.
        TraceElementsNext scheme;
        const QVariantMap expected{
            {QStringLiteral("IndexChannel"), index}, {QStringLiteral("MaskChannel"), index},
            {QStringLiteral("MaskResults"), false},  {QStringLiteral("MaskCutoff"), 1000.0},
            {QStringLiteral("MaskTrim"), 0},         {QStringLiteral("MaskMethod"), QStringLiteral("Laser log")},
            {QStringLiteral("Full-Quant"), true},    {QStringLiteral("Preserve"), false},
            {QStringLiteral("UseRatios"), true},     {QStringLiteral("exceptions"), QVariantMap()}};
        const QVariantMap got = scheme.settings();
        // Map keys come out sorted, so the order of the literal above is irrelevant, and an extra
        // key fails as surely as a missing one.
        QCOMPARE(got.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // QVariant equality can convert between numeric types: an int 0 for MaskTrim would
            // equal a double 0.0. The type is therefore compared separately.
            QCOMPARE(got.value(it.key()).userType(), it.value().userType());
            QCOMPARE(got.value(it.key()), it.value());
        }
        // The defaults do not reach the session's copy.
        QVERIFY(Session().drsSettings(scheme.drsName()).isEmpty());
    }

    void exceptions()
    {
        TraceElementsNext scheme;
        // The spy counts only from its creation, so it must precede the first setSetting().
        QSignalSpy changed(&scheme, &DataReductionScheme::settingsChanged);
        scheme.setSetting(QStringLiteral("exceptions"), QVariantMap{{QStringLiteral("Sr88"), QStringLiteral("x")}});
        // A second map is merged key by key instead of replacing the first: Sr88 stays, and the
        // number 5 is stored as the text "5".
        scheme.setSetting(QStringLiteral("exceptions"), QVariantMap{{QStringLiteral("Ba137"), 5}});
        QVariantMap expected{{QStringLiteral("Ba137"), QStringLiteral("5")},
                             {QStringLiteral("Sr88"), QStringLiteral("x")}};
        QCOMPARE(scheme.settings().value(QStringLiteral("exceptions")).toMap(), expected);
        QCOMPARE(
            scheme.settings().value(QStringLiteral("exceptions")).toMap().value(QStringLiteral("Ba137")).userType(),
            int(QMetaType::QString));

        // A hash counts as a map; a text or a number stores nothing.
        QVariantHash hash{{QStringLiteral("Sr88"), QStringLiteral("y")}};
        // The merge overwrites Sr88, x becoming y, and leaves Ba137 alone.
        scheme.setSetting(QStringLiteral("exceptions"), hash);
        expected[QStringLiteral("Sr88")] = QStringLiteral("y");
        scheme.setSetting(QStringLiteral("exceptions"), QStringLiteral("Mg24"));
        scheme.setSetting(QStringLiteral("exceptions"), 12);
        QCOMPARE(scheme.settings().value(QStringLiteral("exceptions")).toMap(), expected);

        // Neither the settings map nor the session's copy holds them, and nothing is signalled.
        QVERIFY(Session().drsSettings(scheme.drsName()).isEmpty());
        // setting() reads the plain settings map, whereas settings() adds the exceptions to its
        // result; hence one is invalid here while the other returned them above.
        QVERIFY(!scheme.setting(QStringLiteral("exceptions")).isValid());
        // Counted before DefaultRefMat is set below, so that the zero speaks for the exceptions
        // alone.
        QCOMPARE(changed.count(), 0);

        // Other names go to the settings map and the session; a stored "exceptions" entry never shows.
        scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        QCOMPARE(Session().drsSettings(scheme.drsName()).value(QStringLiteral("DefaultRefMat")).toString(),
                 QStringLiteral("G_NIST610"));
        QCOMPARE(scheme.settings().value(QStringLiteral("DefaultRefMat")).toString(), QStringLiteral("G_NIST610"));
    }

    // Each call must hand out a new, parentless label that the caller owns. Both settings widgets
    // are alive when their pointers are compared, so a reused address cannot blur the result.
    void widgets()
    {
        TraceElementsNext scheme;
        std::unique_ptr<QWidget> first(scheme.settingsWidget());
        std::unique_ptr<QWidget> second(scheme.settingsWidget());
        std::unique_ptr<QWidget> pt(scheme.PTsettingsWidget());
        QVERIFY(first.get() != second.get());
        for (QWidget *w : {first.get(), second.get(), pt.get()}) {
            auto *label = qobject_cast<QLabel *>(w);
            QVERIFY(label);
            QVERIFY(!label->parent());
            QCOMPARE(label->text(), QStringLiteral("DRS settings widget has been disabled."));
        }
    }

    void validity_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<QVariant>("fullQuant");
        QTest::addColumn<QStringList>("internal"); // properties given to a sample selection
        QTest::addColumn<bool>("onBaseline");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        const QStringList all{QStringLiteral("Internal element"), QStringLiteral("Internal value"),
                              QStringLiteral("Internal units")};
        const QString noExternal = QStringLiteral("No external standards set.");
        const QString noInternal = QStringLiteral("No internal standards set (element, value and units).");
        // Without an external standard the error is the same whether Full-Quant is on or off, even
        // with all internal properties present: the external check takes precedence.
        QTest::newRow("no external, semi") << false << QVariant(false) << all << false << false << noExternal;
        QTest::newRow("no external, full") << false << QVariant(true) << all << false << false << noExternal;
        // With Full-Quant off, internal standards are not required.
        QTest::newRow("external, semi") << true << QVariant(false) << QStringList() << false << true << QString();
        // mid(0, 2) keeps element and value and drops the units; two of the three are not enough.
        QTest::newRow("no units") << true << QVariant(true) << QStringList(all.mid(0, 2)) << false << false
                                  << noInternal;
        QTest::newRow("complete") << true << QVariant(true) << all << false << true << QString();
        // Internal properties on a baseline selection satisfy the check just as those on a sample
        // do.
        QTest::newRow("on a baseline") << true << QVariant(true) << all << true << true << QString();
        // These texts read as false, whatever their case, so the rows are valid without any
        // internal standard.
        for (const char *text : {"", "0", "false", "FALSE"})
            QTest::newRow(qPrintable(QStringLiteral("Full-Quant \"%1\"").arg(text)))
                << true << QVariant(QString::fromLatin1(text)) << QStringList() << false << true << QString();
        // Any other text counts as true, "no" included.
        for (const char *text : {"no", "yes"})
            QTest::newRow(qPrintable(QStringLiteral("Full-Quant \"%1\"").arg(text)))
                << true << QVariant(QString::fromLatin1(text)) << QStringList() << false << false << noInternal;
    }

    void validity()
    {
        QFETCH(bool, external);
        QFETCH(QVariant, fullQuant);
        QFETCH(QStringList, internal);
        QFETCH(bool, onBaseline);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        // The session must be populated first, since the standards are set as properties on its
        // Ba137 channel and its selections.
        const te::Session3 s = te::build();
        if (external)
            Session()
                .data()
                ->timeSeries(QStringLiteral("Ba137"), TimeSeriesData::tsInput)
                ->setProperty("External standard", QString());
        auto target = onBaseline ? s.baseline->selections().first() : s.sampleSelection;
        // The value is a number; element and units both receive the text Ca43, so the complete row
        // passes on the units being present, not on their being a known unit.
        for (const QString &key : internal)
            target->setProperty(key, key == QLatin1String("Internal value") ? QVariant(5.0)
                                                                            : QVariant(QStringLiteral("Ca43")));
        TraceElementsNext scheme;
        // Replaces the default of true, so every row states its own mode.
        scheme.setSetting(QStringLiteral("Full-Quant"), fullQuant);
        QCOMPARE(scheme.settingsValid(), valid);
        QCOMPARE(scheme.settingsError(), error);
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in a source file, not
// in a header.
MIRELO_TEST(TestTraceElementsSettings)
#include "tst_traceelementssettings.moc"
