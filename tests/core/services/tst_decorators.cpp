/*
 * Checks the decorator classes through which a host reaches results, isotopes, reference
 * materials, archives and system information. The slot tables are compared entry by entry with the
 * meta-objects, because calls are resolved there by name and argument types. The remaining tests
 * call the slots, directly or through the meta-object, and compare the outcome with the wrapped
 * objects. Objects from the new_ slots belong to the caller, so the tests hold them in unique_ptr
 * or hand them back to delete_Result.
 */
#include "decorators/isotopedecorator.h"
#include "decorators/referencematerialdecorator.h"
#include "decorators/resultdecorator.h"
#include "decorators/systemdecorator.h"
#include "lax/laxdecorator.h"
#include "laxfixture.h"
#include "services/systeminformation.h"
#include "testregistry.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <exception>
#include <memory>

// Lets a test row carry the address of a static meta-object, which lasts as long as the program
// and is not owned by the row.
Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

// "[index] result name(type name, ...)" for every method the class declares itself, with the kind
// spelt out unless it is a public slot.
QStringList declared(const QMetaObject &mo)
{
    QStringList out;
    // methodCount includes what QObject declares, so counting starts at methodOffset and leaves
    // inherited entries such as deleteLater out.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        QStringList args;
        for (int a = 0; a < m.parameterCount(); ++a)
            args << QString::fromLatin1(m.parameterTypes().at(a) + ' ' + m.parameterNames().at(a));
        QString kind;
        // A signal, an invokable method or a non-public slot gets this prefix and so cannot equal
        // an expected entry, even where its signature matches.
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Public)
            kind = QStringLiteral("other ");
        // The index is taken relative to the class, so the expected texts do not depend on how
        // many methods QObject has. Parameter names come from the declaration, so renaming one
        // changes the text too.
        out << QStringLiteral("[%1] %2%3 %4(%5)")
                   .arg(i - mo.methodOffset())
                   .arg(kind, QLatin1String(m.typeName()), QString::fromLatin1(m.name()), args.join(", "));
    }
    return out;
}

// The text of a summary with every run of digits replaced by "#": the layout without the figures.
QString layout(const QString &summary)
{
    // Works on a copy because replace changes the string in place. A run takes in dots, so "12.4.0
    // (0)" becomes "# (#)" and versions of different length give the same layout.
    QString text = summary;
    return text.replace(QRegularExpression(QStringLiteral("[0-9][0-9.]*")), QStringLiteral("#"));
}

} // namespace

class TestDecorators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slotTables_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("IsotopeDecorator")
            << &IsotopeDecorator::staticMetaObject
            << QStringList{"[0] double mass(Isotope* i)", "[1] double abundance(Isotope* i)",
                           "[2] uint massNumber(Isotope* i)"};
        QTest::newRow("LAXDecorator") << &LAXDecorator::staticMetaObject
                                      << QStringList{"[0] LAXFile* new_LAXFile(QString filePath)"};
        QTest::newRow("ReferenceMaterialDecorator") << &ReferenceMaterialDecorator::staticMetaObject
                                                    << QStringList{"[0] ReferenceMaterial* new_ReferenceMaterial()"};
        QTest::newRow("SystemDecorator") << &SystemDecorator::staticMetaObject
                                         << QStringList{"[0] QString static_System_hardware()"};
        // The index is part of each text, so the order of declaration counts: a slot inserted in
        // the middle shifts all entries after it. The forms with fewer arguments are entries of
        // their own, since moc lists a separate method for each default argument that can be left
        // out.
        QTest::newRow("ResultDecorator")
            << &ResultDecorator::staticMetaObject
            << QStringList{"[0] Result* new_Result()",
                           "[1] Result* new_Result(Result res)",
                           "[2] Result* new_Result(double value, double uncertainty, QString units, QString name)",
                           "[3] Result* new_Result(double value, double uncertainty, QString units)",
                           "[4] Result* new_Result(double value, double uncertainty)",
                           "[5] void delete_Result(Result* r)",
                           "[6] double value(Result* r)",
                           "[7] double valueInPPM(Result* r)",
                           "[8] double valueInUnits(Result* r, QString units)",
                           "[9] void setValue(Result* r, double v)",
                           "[10] double uncertainty(Result* r)",
                           "[11] double uncertainty(Result* r, QString uncertComb, QString uncertType)",
                           "[12] void setUncertainty(Result* r, double u)",
                           "[13] void setName(Result* r, QString name)",
                           "[14] double uncertaintyAs2SE(Result* r)",
                           "[15] double propagatedUncertainty(Result* r)",
                           "[16] double longerichLOD(Result* r)",
                           "[17] double howellLOD(Result* r)",
                           "[18] double pettkeLOD(Result* r)",
                           "[19] int numFinite(Result* r)",
                           "[20] int numOutliers(Result* r)",
                           "[21] int numMeasurements(Result* r)",
                           "[22] double sum(Result* r)",
                           "[23] QString tidy(Result* r)",
                           "[24] QString __str__(Result* r)",
                           "[25] void setUnits(Result* r, QString units)",
                           "[26] QString units(Result* r)"};
    }

    // The host finds everything through these tables: nothing may be declared beyond the slots.
    void slotTables()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, expected);
        QCOMPARE(declared(*meta), expected);
        // Direct descent from QObject is required; a base class in between could bring in slots
        // that declared leaves out.
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        // Count and offset are equal when the class adds nothing of its own to what it inherits.
        // The same holds for enumerators and class infos below.
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
        QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
        // Constructors are not inherited in a meta-object, so there is no offset to compare with
        // and the count itself must be zero.
        QCOMPARE(meta->constructorCount(), 0);
        QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
    }

    void madeResults()
    {
        // The decorator keeps no hold on what it makes; each unique_ptr below frees its result
        // when the test ends or a check fails.
        ResultDecorator d;
        std::unique_ptr<Result> plain(d.new_Result(1.5, 0.1));
        QCOMPARE(plain->value(), 1.5);
        QCOMPARE(plain->uncertainty(), 0.1);
        // Without a units key the result is in ppm and has no name.
        QCOMPARE(plain->units(), Result::ppm);
        QCOMPARE(plain->name(), QString());

        std::unique_ptr<Result> named(d.new_Result(1.5, 0.1, QStringLiteral("ppb"), QStringLiteral("Fe57")));
        QCOMPARE(named->units(), Result::ppb);
        QCOMPARE(named->name(), QStringLiteral("Fe57"));
        QCOMPARE(d.units(named.get()), QStringLiteral("ppb"));

        // A rich source: only its value and uncertainty pass to the new result.
        Result source(4.0, 0.5, 12, 2, 10, 40.0);
        source.setUnits(Result::wtpc);
        source.setName(QStringLiteral("Cu63"));
        source.setLOD_Longerich(0.01);
        source.setLOD_Howell(0.02);
        source.setLOD_Pettke(0.03);
        source.setPropagatedUncertainty(0.7);
        // Result is passed by value here. The extra fields set above are there to show that none
        // of them reaches the new object.
        std::unique_ptr<Result> copy(d.new_Result(source));
        // Made from the same two numbers, this gives the defaults the copy must show, so the test
        // need not spell them out.
        const Result fresh(4.0, 0.5);
        QCOMPARE(copy->value(), 4.0);
        QCOMPARE(copy->uncertainty(), 0.5);
        QCOMPARE(copy->name(), QString());
        QCOMPARE(copy->units(), fresh.units());
        QCOMPARE(copy->noOfPoints(), fresh.noOfPoints());
        QCOMPARE(copy->numFinitePoints(), fresh.numFinitePoints());
        QVERIFY(std::isnan(copy->LOD_Longerich()) && std::isnan(copy->LOD_Howell()) && std::isnan(copy->LOD_Pettke()));
        QVERIFY(std::isnan(copy->sum()));
        QVERIFY(!copy->hasPropagatedUncertainty());

        // Compared with a default Result, so the test holds whatever the default value and units
        // are.
        std::unique_ptr<Result> empty(d.new_Result());
        QCOMPARE(empty->value(), Result().value());
        QCOMPARE(empty->units(), Result().units());
    }

    void keyTexts()
    {
        ResultDecorator d;
        std::unique_ptr<Result> r(d.new_Result(2.0, 0.2, QStringLiteral("ppm"), QStringLiteral("Sr88")));
        // One ppm is 1000 ppb, so 2.0 ppm reads as 2000 ppb.
        QCOMPARE(d.valueInUnits(r.get(), QStringLiteral("ppb")), 2000.0);
        QCOMPARE(d.valueInPPM(r.get()), 2.0);
        // Keys are exact: upper case is no key, passed on as -1.
        QVERIFY(std::isnan(d.valueInUnits(r.get(), QStringLiteral("PPM"))));
        // The texts must name the enumerators exactly; the direct call beside it shows which pair
        // they stand for.
        QCOMPARE(d.uncertainty(r.get(), QStringLiteral("Basic"), QStringLiteral("RelTwoStdDev")),
                 r->uncertainty(Result::Basic, Result::RelTwoStdDev));

        // The key makes the round trip: text to enumerator on setting, enumerator to the same text
        // on reading.
        d.setUnits(r.get(), QStringLiteral("wtpc_oxide"));
        QCOMPARE(r->units(), Result::wtpc_oxide);
        QCOMPARE(d.units(r.get()), QStringLiteral("wtpc_oxide"));
        // An unknown key raises no error. It replaces the units by -1, for which there is no text,
        // so the former wtpc_oxide is lost.
        d.setUnits(r.get(), QStringLiteral("bogus"));
        QCOMPARE(int(r->units()), -1);
        QCOMPARE(d.units(r.get()), QString());
    }

    void forwardedMembers()
    {
        ResultDecorator d;
        // In order: value, uncertainty, 20 measurements, 3 outliers, 17 finite points and the sum.
        // The three counts differ, so a slot that forwards to the wrong one is noticed.
        Result r(2.5, 0.1, 20, 3, 17, 42.5);
        // The three detection limits differ from each other for the same reason.
        r.setLOD_Longerich(0.1);
        r.setLOD_Howell(0.2);
        r.setLOD_Pettke(0.3);
        r.setPropagatedUncertainty(0.4);
        QCOMPARE(d.__str__(&r), QStringLiteral("Result(2.5, 0.1)"));
        QCOMPARE(d.numMeasurements(&r), 20);
        QCOMPARE(d.numOutliers(&r), 3);
        QCOMPARE(d.numFinite(&r), 17);
        QCOMPARE(d.sum(&r), 42.5);
        QCOMPARE(d.longerichLOD(&r), 0.1);
        QCOMPARE(d.howellLOD(&r), 0.2);
        QCOMPARE(d.pettkeLOD(&r), 0.3);
        QCOMPARE(d.propagatedUncertainty(&r), 0.4);
        // The figure is compared with the object's own answer, since the slot only has to pass it
        // on.
        QCOMPARE(d.uncertaintyAs2SE(&r), r.uncertaintyAs2SE());
        QCOMPARE(d.tidy(&r), r.tidyResultString(Result::Basic));

        d.setValue(&r, 3.25);
        d.setUncertainty(&r, 0.05);
        // Read back from the result itself below, because the slot table has a setter for the name
        // but no getter.
        d.setName(&r, QStringLiteral("Pb208"));
        QCOMPARE(d.value(&r), 3.25);
        QCOMPARE(d.uncertainty(&r), 0.05);
        QCOMPARE(r.name(), QStringLiteral("Pb208"));
        QCOMPARE(d.__str__(&r), QStringLiteral("Result(3.25, 0.05)"));

        // Both numbers are written with six significant digits and switch to exponents where
        // shorter: 1234567 becomes 1.23457e+06.
        Result small(1.0e-7, 1234567.0);
        QCOMPARE(d.__str__(&small), QStringLiteral("Result(1e-07, 1.23457e+06)"));
    }

    // The host calls the slots by name through the meta-object and owns what they return.
    void invokedByTheHost()
    {
        ResultDecorator d;
        Result *made = nullptr;
        // invokeMethod finds the slot by its name and the types spelt in the macros, and returns
        // false if none fits. Two doubles and one text select the form without a name. The call
        // runs at once because the object lives in this thread, so the return value is ready
        // afterwards.
        QVERIFY(QMetaObject::invokeMethod(&d, "new_Result", Q_RETURN_ARG(Result *, made), Q_ARG(double, 1.5),
                                          Q_ARG(double, 0.1), Q_ARG(QString, QStringLiteral("ppb"))));
        QVERIFY(made);
        QCOMPARE(made->units(), Result::ppb);
        QCOMPARE(made->name(), QString());
        QString text;
        QVERIFY(QMetaObject::invokeMethod(&d, "__str__", Q_RETURN_ARG(QString, text), Q_ARG(Result *, made)));
        QCOMPARE(text, QStringLiteral("Result(1.5, 0.1)"));
        // From here on the pointer is dangling and must not be used again.
        QVERIFY(QMetaObject::invokeMethod(&d, "delete_Result", Q_ARG(Result *, made)));
        // A null pointer is ignored.
        QVERIFY(QMetaObject::invokeMethod(&d, "delete_Result", Q_ARG(Result *, nullptr)));
        d.delete_Result(nullptr);
    }

    void otherDecorators()
    {
        // The fields are mass, mass number and abundance in that order, and abundance is a
        // fraction of one, not a percentage.
        Isotope u238{238.0507882, 238, 0.992742};
        IsotopeDecorator isotopes;
        QCOMPARE(isotopes.mass(&u238), 238.0507882);
        QCOMPARE(isotopes.massNumber(&u238), 238u);
        QCOMPARE(isotopes.abundance(&u238), 0.992742);

        ReferenceMaterialDecorator materials;
        std::unique_ptr<ReferenceMaterial> rm(materials.new_ReferenceMaterial());
        // With no parent, the unique_ptr is the only owner; a parent would delete the object a
        // second time.
        QVERIFY(rm->parent() == nullptr);
        QVERIFY(rm->properties().isEmpty());
        QVERIFY(rm->results()->isEmpty());
        QCOMPARE(rm->name(), QString());

        SystemDecorator system;
        const QString text = system.static_System_hardware();
        // The summary is taken twice and figures such as available memory can change in between,
        // so only the layouts are compared.
        QCOMPARE(layout(text), layout(hardwareSummary()));
        QVERIFY(text.startsWith(QLatin1String("Operating System:\n")));

        LAXDecorator archives;
        // Declared before the archive, so it is destroyed after it: the file is closed before its
        // directory is removed.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one.lax"));
        QVERIFY(writeZip(path, {{QStringLiteral("Experiment.xml"), experimentXml({})}}));
        std::unique_ptr<LAXFile> lax(archives.new_LAXFile(path));
        QVERIFY(lax->parent() == nullptr);
        // The archive lists exactly the one entry written above, so the path reached the reader
        // unchanged.
        QCOMPARE(lax->allNames(), QStringList{QStringLiteral("Experiment.xml")});
        // The reader's own failures reach the caller.
        const QString missing = failureOf<std::runtime_error>(
            [&] { std::unique_ptr<LAXFile>(archives.new_LAXFile(dir.filePath(QStringLiteral("absent.lax")))); });
        QCOMPARE(missing, QStringLiteral("Could not open zip file for reading."));
    }
};

MIRELO_TEST(TestDecorators)
#include "tst_decorators.moc"
