/*
 * Checks values that go through the settings store and the byte form in which splitter positions
 * are kept. Each test, and each data row, starts from a cleared store, so defaults can be checked
 * without knowing what ran before. Stored values are often read back by their raw key or as raw
 * bytes, which pins the stored format as well as the accessors. The splitter tests build two
 * identical windows, save one and restore into the other, so the only link between them is the
 * byte array.
 */
#include "testregistry.h"

#include "base/shellsettings.h"
#include "base/splitterstate.h"
#include "preferences/plenarpreferences.h"
#include "splines/interpolator.h"

#include <QDataStream>
#include <QMetaEnum>
#include <QSplitter>
#include <QStandardPaths>
#include <QtTest>

#include <thread>

namespace {

// A window with two named splitters, one inside the other, and an unnamed one.
struct SplitterWindow
{
    // The window owns both splitters through Qt's parent links. The pointers below only give
    // access and must not be deleted.
    QWidget window;
    QSplitter *outer;
    QSplitter *inner;
    SplitterWindow()
    {
        outer = new QSplitter(Qt::Horizontal, &window);
        outer->setObjectName(QStringLiteral("outer"));
        outer->addWidget(new QWidget);
        // Made without a parent; outer->addWidget() below takes it over, which puts it in the
        // window's tree.
        inner = new QSplitter(Qt::Vertical);
        inner->setObjectName(QStringLiteral("inner"));
        inner->addWidget(new QWidget);
        inner->addWidget(new QWidget);
        outer->addWidget(inner);
        // The window is never shown, so no layout hands out sizes. setSizes() shares out the size
        // a splitter already has: with 400 here, {100, 300} stays close to one to three.
        outer->resize(400, 400);
        inner->resize(200, 400);
    }
};

} // namespace

// The settings store, the shell's keys and the splitter-state map.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one.
    void init() { Settings::instance()->clear(); }

    void workerHasItsOwnObjectOnTheSameStore()
    {
        QSettings *gui = Settings::instance();
        // Within one thread, repeated calls must give the same object.
        QCOMPARE(Settings::instance(), gui);
        gui->setValue(QStringLiteral("Shared/Key"), 42);
        // After the join this is compared only as an address. The object belongs to the other
        // thread and is not used from here.
        QSettings *worker = nullptr;
        QVariant seen;
        // A thread of its own: waiting on a pool task may run it on the waiting thread.
        std::thread thread([&] {
            worker = Settings::instance();
            seen = worker->value(QStringLiteral("Shared/Key"));
            worker->setValue(QStringLiteral("Shared/Back"), QStringLiteral("from the worker"));
            worker->sync();
        });
        // The join also orders the memory: what the thread wrote to worker and seen can be read
        // afterwards without a lock.
        thread.join();
        QVERIFY(worker);
        QVERIFY(worker != gui);
        QCOMPARE(seen.toInt(), 42);
        QCOMPARE(gui->value(QStringLiteral("Shared/Back")).toString(), QStringLiteral("from the worker"));
    }

    void liveDataAlignment()
    {
        // The store is empty here, so this is the default.
        QCOMPARE(liveDataAlignmentMode(), MireloPlenar::AlignToMaxCorrelation);
        setLiveDataAlignmentMode(MireloPlenar::AlignToFallingEdge);
        QCOMPARE(liveDataAlignmentMode(), MireloPlenar::AlignToFallingEdge);
        // Pins the number in the store. Renumbering the enum would give settings already saved
        // another meaning.
        QCOMPARE(Settings::instance()->value(QStringLiteral("LiveDataAlignment")).toInt(), 4);
    }

    void metaEnumsResolveByKey()
    {
        // The result is dropped. The call sets up the store before the lookup by name below, which
        // gives 0 for a type name that is not registered.
        Settings::instance();
        QCOMPARE(QMetaType::type("MireloPlenar::LiveDataAlignmentMode"),
                 qMetaTypeId<MireloPlenar::LiveDataAlignmentMode>());
        const QMetaEnum alignment = QMetaEnum::fromType<MireloPlenar::LiveDataAlignmentMode>();
        // Keys and values are both pinned, so renaming or reordering the enumerators shows up
        // here.
        QCOMPARE(alignment.keyToValue("AlignToMaxCorrelation"), 2);
        QCOMPARE(alignment.keyToValue("AlignToRisingEdge"), 3);
        const QMetaEnum filter = QMetaEnum::fromType<MireloPlenar::FilterType>();
        QCOMPARE(filter.keyToValue("ResultRelativeUncertainty"), 7);
        QCOMPARE(filter.keyToValue("Metadata"), 8);
        QCOMPARE(QByteArray(filter.valueToKey(2)), QByteArray("GroupName"));
    }

    // Stored through the settings' data stream as a 32-bit integer and read back as the enum.
    void interpolatorTypeRoundTrip()
    {
        QSettings *settings = Settings::instance();
        settings->setValue(QStringLiteral("Splines/Kind"), QVariant::fromValue(Interpolator::Spline_AutoSmooth));
        settings->sync();
        // A second object opened by file name, so the value comes through the store and not from
        // the object that wrote it.
        QSettings fresh(settings->fileName(), QSettings::NativeFormat);
        const QVariant read = fresh.value(QStringLiteral("Splines/Kind"));
        // The type is checked besides the value: a plain integer with the same number is not
        // enough.
        QCOMPARE(read.userType(), qMetaTypeId<Interpolator::InterpolatorType>());
        QCOMPARE(read.value<Interpolator::InterpolatorType>(), Interpolator::Spline_AutoSmooth);

        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        const Interpolator::InterpolatorType akima = Interpolator::Akima;
        // QMetaType::save() writes the bare value without the type header a QVariant would add, so
        // the array holds only the enum's bytes.
        QVERIFY(QMetaType::save(out, qMetaTypeId<Interpolator::InterpolatorType>(), &akima));
        // Akima is 11, and QDataStream writes big-endian by default: 00 00 00 0b.
        QCOMPARE(bytes, QByteArray::fromHex("0000000b"));
    }

    void keyNamedAccessors()
    {
        QSettings *settings = Settings::instance();
        // Missing keys give an empty list and an empty string.
        QCOMPARE(Settings::RecentSessions(settings), QStringList());
        QCOMPARE(Settings::LastOpenSessionPath(settings), QString());
        Settings::setLastOpenSessionPath(settings, QStringLiteral("/data/sessions"));
        QCOMPARE(settings->value(QStringLiteral("LastOpenSessionPath")).toString(), QStringLiteral("/data/sessions"));

        const QString defaultFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ReferenceMaterials");
        // With no key stored the preference falls back to a folder below the application's data
        // location; a stored path replaces it whole.
        QCOMPARE(PlenarPreferences::referenceMaterialPath(), defaultFolder);
        Settings::setReferenceMaterialPath(settings, QStringLiteral("/materials"));
        QCOMPARE(settings->value(QStringLiteral("Paths/ReferenceMaterialPath")).toString(),
                 QStringLiteral("/materials"));
        QCOMPARE(PlenarPreferences::referenceMaterialPath(), QStringLiteral("/materials"));
    }

    // An entry is a path, a ";" and a name. With wholeEntry false the removed text is compared
    // with the path part, otherwise with the complete entry.
    void removeRecentSessions_data()
    {
        QTest::addColumn<bool>("wholeEntry");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The path /d/a.mi4 stands here under two names. Removing by path drops both entries,
        // removing by entry drops just the one with that name.
        const QStringList list{"/d/a.mi4;a.mi4", "/d/b.mi4;b.mi4", "/d/a.mi4;renamed.mi4", "/d/c.mi4"};
        QTest::newRow("path: every entry of it")
            << false << "/d/a.mi4" << list << QStringList{"/d/b.mi4;b.mi4", "/d/c.mi4"};
        QTest::newRow("path: entry without ';'")
            << false << "/d/c.mi4" << list << QStringList{"/d/a.mi4;a.mi4", "/d/b.mi4;b.mi4", "/d/a.mi4;renamed.mi4"};
        QTest::newRow("path: case matters")
            << false << "C:/a.mi4" << QStringList{"c:/a.mi4;a.mi4"} << QStringList{"c:/a.mi4;a.mi4"};
        // The path part of that entry is /d/b.mi4, which differs from the text given, so the list
        // stays as it was.
        QTest::newRow("path: a whole entry is no path") << false << "/d/b.mi4;b.mi4" << list << list;
        QTest::newRow("path: empty list") << false << "/d/a.mi4" << QStringList() << QStringList();
        QTest::newRow("entry: only that entry")
            << true << "/d/a.mi4;a.mi4" << list << QStringList{"/d/b.mi4;b.mi4", "/d/a.mi4;renamed.mi4", "/d/c.mi4"};
        // Each copy of a repeated entry goes: of three entries only /d/c.mi4 is left.
        QTest::newRow("entry: repeated") << true << "/d/b.mi4;b.mi4"
                                         << QStringList{"/d/b.mi4;b.mi4", "/d/c.mi4", "/d/b.mi4;b.mi4"}
                                         << QStringList{"/d/c.mi4"};
        QTest::newRow("entry: a path alone removes nothing") << true << "/d/a.mi4" << list << list;
        QTest::newRow("entry: case matters")
            << true << "C:/a.mi4;a.mi4" << QStringList{"c:/a.mi4;a.mi4"} << QStringList{"c:/a.mi4;a.mi4"};
    }

    void removeRecentSessions()
    {
        QFETCH(bool, wholeEntry);
        QFETCH(QString, removed);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // Both removal functions take only the text to remove and work on the stored list, so the
        // list has to be stored first.
        Settings::setRecentSessions(Settings::instance(), before);
        if (wholeEntry)
            removeRecentSessionEntry(removed);
        else
            removeRecentSession(removed);
        QCOMPARE(Settings::RecentSessions(Settings::instance()), after);
    }

    void splittersRestore()
    {
        SplitterWindow saved;
        saved.outer->setSizes({100, 300});
        saved.inner->setSizes({50, 350});
        const QByteArray state = mapToByteArray(&saved.window);

        SplitterWindow restored;
        mapFromByteArray(&restored.window, state);
        // saveState() holds the sizes along with the splitter's other settings, so one comparison
        // covers them together.
        QCOMPARE(restored.outer->saveState(), saved.outer->saveState());
        QCOMPARE(restored.inner->saveState(), saved.inner->saveState());
    }

    void renamedSplitterIsSkipped()
    {
        SplitterWindow saved;
        saved.outer->setSizes({100, 300});
        saved.inner->setSizes({50, 350});
        const QByteArray state = mapToByteArray(&saved.window);

        SplitterWindow renamed;
        // Splitters are matched by object name. The saved state has "inner", which this window no
        // longer has, while "outer" still matches.
        renamed.inner->setObjectName(QStringLiteral("innerRenamed"));
        // Taken before the restore: the renamed splitter must keep exactly this state while the
        // outer one follows the saved one.
        const QByteArray innerBefore = renamed.inner->saveState();
        mapFromByteArray(&renamed.window, state);
        QCOMPARE(renamed.outer->saveState(), saved.outer->saveState());
        QCOMPARE(renamed.inner->saveState(), innerBefore);
    }

    void noSplittersGiveTheEmptyMap()
    {
        QWidget window;
        const QByteArray state = mapToByteArray(&window);
        QByteArray empty;
        QDataStream out(&empty, QIODevice::WriteOnly);
        // The expected bytes are a streamed map without entries. That is a count of zero, not an
        // array of length zero.
        out << QMap<QString, QVariant>();
        QCOMPARE(state, empty);

        SplitterWindow other;
        const QByteArray before = other.outer->saveState();
        mapFromByteArray(&other.window, state);
        QCOMPARE(other.outer->saveState(), before);
    }

    void bytesThatAreNoMapRestoreNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("no map at all");
        QByteArray cut;
        {
            SplitterWindow saved;
            cut = mapToByteArray(&saved.window);
            // Cutting the end leaves a readable start, so the damage is met only while the map is
            // being read.
            cut.chop(5);
        }
        QTest::newRow("cut short") << cut;
    }

    void bytesThatAreNoMapRestoreNothing()
    {
        QFETCH(QByteArray, data);
        SplitterWindow window;
        // Sizes set on purpose, unlike in the window behind the row cut short, so a map applied in
        // part would show.
        window.outer->setSizes({300, 100});
        const QByteArray before = window.outer->saveState();
        const QByteArray innerBefore = window.inner->saveState();
        mapFromByteArray(&window.window, data);
        QCOMPARE(window.outer->saveState(), before);
        QCOMPARE(window.inner->saveState(), innerBefore);
    }
};

MIRELO_TEST(TestSettings)
#include "tst_settings.moc"
