/*
 * Checks LogEntry on its own, without a log: its default values, the origin text built from a
 * source position, copying, and the cutting of a qualified name out of a function signature. The
 * origin is the link between the parts, since setSource() overwrites it with the text that
 * sourceOrigin() builds.
 */
#include "log/logentry.h"
#include "testregistry.h"

#include <QtTest>

class TestLogEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultEntry()
    {
        LogEntry entry;
        // 32 is the type that the console tags as "[other]".
        QCOMPARE(int(entry.type()), 32);
        QVERIFY(!entry.time().isValid());
        QVERIFY(entry.message().isEmpty());
        QVERIFY(entry.origin().isEmpty());
        QVERIFY(entry.file().isEmpty());
        QCOMPARE(entry.lineno(), 0);
    }

    void setSourceBuildsOrigin()
    {
        LogEntry entry;
        entry.setSource("F", 12, QStringLiteral("T"));
        QCOMPARE(entry.origin(), QStringLiteral("F:12 T"));
        QCOMPARE(entry.file(), QStringLiteral("F"));
        QCOMPARE(entry.lineno(), 12);
        QCOMPARE(LogEntry::sourceOrigin("F", 12, QStringLiteral("T")), QStringLiteral("F:12 T"));
    }

    void copyHasEqualFields()
    {
        const QDateTime time = QDateTime::currentDateTime();
        LogEntry entry(QStringLiteral("m"), QStringLiteral("o"), LogEntry::leWarning, time);
        // Replaces the origin "o", so the copy is compared with a file and line that differ from
        // the defaults.
        entry.setSource("src/a.cpp", 7, QStringLiteral("A::b"));
        const LogEntry copy(entry);
        QCOMPARE(copy.message(), entry.message());
        QCOMPARE(copy.origin(), entry.origin());
        QCOMPARE(copy.file(), entry.file());
        QCOMPARE(copy.lineno(), entry.lineno());
        QCOMPARE(copy.time(), entry.time());
        QCOMPARE(copy.type(), entry.type());
    }

    void qualifiedFunctionName_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("name");
        QTest::newRow("void member") << "void DataManager::unloadFileData(int)" << "DataManager::unloadFileData";
        // The return type itself holds a comma and a space, so cutting at the first space would
        // give the wrong name.
        QTest::newRow("template return") << "QMap<QString, double> A::b(const QString&) const" << "A::b";
        QTest::newRow("free function") << "int main(int, char**)" << "main";
        QTest::newRow("no arguments text") << "Foo::bar" << "Foo::bar";
    }

    void qualifiedFunctionName()
    {
        QFETCH(QString, signature);
        QFETCH(QString, name);
        // The temporary byte array lives until the comparison ends, so the pointer stays valid
        // during the call.
        QCOMPARE(LogEntry::qualifiedFunctionName(signature.toUtf8().constData()), name);
    }
};

MIRELO_TEST(TestLogEntry)
#include "tst_logentry.moc"
