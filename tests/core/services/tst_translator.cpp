/*
 * Checks how a Translator fills its language map from the .qm files under ":/translations", how it
 * picks the current language from the "Language" setting, and what copies and unloadable files
 * lead to. After the first test, each one registers a compiled resource file and only then builds
 * its own Translator, since the map is filled at construction. The setting, the process-wide
 * instance and the log are shared between tests, so the setting is removed around each test and
 * the log is compared with an earlier count.
 */
#include "log/log.h"
#include "services/translator.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QDirIterator>
#include <QResource>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

namespace {

QString fixture(const char *name)
{
    // testPath() gets the path with %1 still in it and arg() fills it afterwards, so "defr" gives
    // a path ending in "/defr.rcc".
    return testPath(MIRELO_TRANSLATION_FIXTURES "/%1.rcc").arg(QLatin1String(name));
}

QString greeting(const QTranslator *translator)
{
    // A null translator gives an empty string, so a comparison with the expected word fails
    // instead of crashing.
    return translator ? translator->translate("Greeting", "Hello") : QString();
}

// Registers one fixture set under ":/translations" for the life of the object.
class FixtureResources
{
public:
    // A failed registration is only remembered. The tests check registered() at once, so a missing
    // fixture shows up there and not as a puzzling map difference later.
    explicit FixtureResources(const char *name) : m_path(fixture(name))
    {
        m_registered = QResource::registerResource(m_path);
    }
    // The tests declare this object before their translators, so it is destroyed after them and
    // the resource stays registered while they are in use.
    ~FixtureResources()
    {
        if (m_registered)
            QResource::unregisterResource(m_path);
    }
    bool registered() const { return m_registered; }

private:
    // Kept because unregistering needs the same file name that was registered.
    QString m_path;
    bool m_registered = false;
};

// A translator holder never deletes its translators; one the test makes has them deleted here.
class OwnedTranslators
{
public:
    // Takes the pointers as they are now and keeps no link to the holder, which may later be
    // assigned to or moved from. Null entries, such as the one for English, are harmless to
    // qDeleteAll().
    explicit OwnedTranslators(const Translator &holder) : m_translators(holder.translationsMap().values()) {}
    ~OwnedTranslators() { qDeleteAll(m_translators); }
    // A copy would delete the same translators a second time.
    OwnedTranslators(const OwnedTranslators &) = delete;
    OwnedTranslators &operator=(const OwnedTranslators &) = delete;

private:
    QList<QTranslator *> m_translators;
};

} // namespace

class TestTranslator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSettings outlives the process, so a value left by an aborted run has to go before the first
    // test as well.
    void init() { QSettings().remove(QStringLiteral("Language")); }
    void cleanup() { QSettings().remove(QStringLiteral("Language")); }

    // Runs first: the process instance is built here, before any fixture is registered.
    void withoutResourcesOnlyEnglish()
    {
        QVERIFY(!QDir(QStringLiteral(":/translations")).exists());
        const Translator &instance = MiTranslator();
        QCOMPARE(&instance, &MiTranslator());
        // A second object shows that the constructor itself gives this result, not just the shared
        // instance.
        const Translator built;
        const OwnedTranslators ownedBuilt(built);
        for (const Translator *t : {&instance, &built}) {
            QCOMPARE(t->currentTranslationName(), QStringLiteral("English"));
            QVERIFY(t->currentTranslator() == nullptr);
            const auto map = t->translationsMap();
            QCOMPARE(map.keys(), QStringList{QStringLiteral("English")});
            QVERIFY(map.value(QStringLiteral("English")) == nullptr);
        }
    }

    void loadsLanguagesAndSelectsSetting()
    {
        FixtureResources resources("defr");
        QVERIFY(resources.registered());
        // Must be stored before the Translator is built, as the constructor picks the current
        // language.
        QSettings().setValue(QStringLiteral("Language"), QStringLiteral("German"));

        const Translator t;
        const OwnedTranslators ownedT(t);
        const auto map = t.translationsMap();
        // There is no English entry here: a name without a translator is listed only when it is
        // the current one, and the current one is German.
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("French"), QStringLiteral("German")}));
        QCOMPARE(t.currentTranslationName(), QStringLiteral("German"));
        QVERIFY(t.currentTranslator() != nullptr);
        QCOMPARE(t.currentTranslator(), map.value(QStringLiteral("German")));
        QCOMPARE(greeting(t.currentTranslator()), QStringLiteral("Hallo"));
        QCOMPARE(greeting(map.value(QStringLiteral("French"))), QStringLiteral("Bonjour"));

        // The process instance was built before; resources added later are not seen.
        QCOMPARE(MiTranslator().translationsMap().keys(), QStringList{QStringLiteral("English")});
    }

    void settingNamesLanguageWithoutTranslation()
    {
        FixtureResources resources("defr");
        QVERIFY(resources.registered());
        QSettings().setValue(QStringLiteral("Language"), QStringLiteral("Dutch"));

        const Translator t;
        const OwnedTranslators ownedT(t);
        // A stored name is kept even if no file provides it. It gets a null entry, so two loaded
        // files give three keys.
        QCOMPARE(t.currentTranslationName(), QStringLiteral("Dutch"));
        QVERIFY(t.currentTranslator() == nullptr);
        QCOMPARE(t.translationsMap().keys(),
                 (QStringList{QStringLiteral("Dutch"), QStringLiteral("French"), QStringLiteral("German")}));
    }

    void setTranslatorSelectsOrAddsName()
    {
        FixtureResources resources("defr");
        QVERIFY(resources.registered());
        // No setting is stored, so this starts on English, which explains the English key that is
        // still in the map after two other selections.
        Translator t;
        const OwnedTranslators ownedT(t);
        QTranslator *const french = t.translationsMap().value(QStringLiteral("French"));
        QVERIFY(french != nullptr);

        t.setTranslator(QStringLiteral("French"));
        QCOMPARE(t.currentTranslationName(), QStringLiteral("French"));
        QCOMPARE(t.currentTranslator(), french);

        // An unknown name is accepted: it becomes current and joins the map with a null
        // translator, while the entries already there keep their pointers.
        t.setTranslator(QStringLiteral("Italian"));
        QCOMPARE(t.currentTranslationName(), QStringLiteral("Italian"));
        QVERIFY(t.currentTranslator() == nullptr);
        const auto map = t.translationsMap();
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German"),
                                          QStringLiteral("Italian")}));
        QVERIFY(map.value(QStringLiteral("Italian")) == nullptr);
        QCOMPARE(map.value(QStringLiteral("French")), french);

        // Selecting is not written back to the settings.
        QVERIFY(!QSettings().contains(QStringLiteral("Language")));
    }

    void codesOfOneLanguageGiveOneEntry()
    {
        FixtureResources resources("germans");
        QVERIFY(resources.registered());
        // The entry met later in the walk wins.
        QString lastCode;
        // Repeats the directory walk to find the last code. A path ending in "mirelo4_es.qm" gives
        // "es.qm" after the first underscore and "es" once the three characters of ".qm" are cut.
        for (QDirIterator it(QStringLiteral(":/translations")); it.hasNext();)
            lastCode = it.next().section(QLatin1Char('_'), 1).chopped(3);
        // Both files map to German, so the greeting tells which one was kept, and the expectation
        // follows the walk order instead of assuming one.
        const QString expected = lastCode == QLatin1String("de") ? QStringLiteral("Hallo") : QStringLiteral("Servus");

        const Translator t;
        const OwnedTranslators ownedT(t);
        const auto map = t.translationsMap();
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("English"), QStringLiteral("German")}));
        QCOMPARE(greeting(map.value(QStringLiteral("German"))), expected);
    }

    void copiesShareTranslators()
    {
        FixtureResources resources("defr");
        QVERIFY(resources.registered());
        QSettings().setValue(QStringLiteral("Language"), QStringLiteral("French"));
        Translator original;
        const OwnedTranslators ownedOriginal(original);
        QTranslator *const french = original.currentTranslator();
        QVERIFY(french != nullptr);
        {
            const Translator copy(original);
            QCOMPARE(copy.currentTranslator(), french);
            QCOMPARE(copy.translationsMap(), original.translationsMap());
            QCOMPARE(copy.currentTranslationName(), QStringLiteral("French"));

            Translator assigned;
            // Has to be taken before the assignment below. Afterwards the map holds the original's
            // pointers, which ownedOriginal deletes too.
            const OwnedTranslators ownedAssigned(assigned);
            assigned = copy;
            QCOMPARE(assigned.currentTranslator(), french);
            QCOMPARE(assigned.translationsMap(), original.translationsMap());

            Translator moved(std::move(assigned));
            QCOMPARE(moved.currentTranslator(), french);
            QCOMPARE(moved.translationsMap(), original.translationsMap());
        }
        // Destroying the copies left the translators alive.
        QCOMPARE(greeting(original.currentTranslator()), QStringLiteral("Bonjour"));
        QCOMPARE(greeting(original.translationsMap().value(QStringLiteral("German"))), QStringLiteral("Hallo"));
    }

    void brokenFileIsLoggedAndLeftOut()
    {
        FixtureResources resources("broken");
        QVERIFY(resources.registered());
        // Earlier tests may have logged, so only the growth counts. Positions start at zero, so
        // the old count is also the position of the first new entry: with 5 messages before,
        // entryAt(5) is the new one.
        const unsigned long before = MiLog().messageCount();

        const Translator t;
        const OwnedTranslators ownedT(t);
        QCOMPARE(t.translationsMap().keys(), QStringList{QStringLiteral("English")});

        // Only the Spanish file is reported: the unknown code and the other entry are skipped silently.
        QCOMPARE(MiLog().messageCount(), before + 1);
        const auto entry = MiLog().entryAt(before);
        QCOMPARE(entry->message(), QStringLiteral("Could not load translation file :/translations/mirelo4_es.qm"));
        QCOMPARE(entry->type(), LogEntry::leDebug);
        QCOMPARE(entry->origin(), QStringLiteral("Translator::Translator()"));
    }
};

MIRELO_TEST(TestTranslator)
#include "tst_translator.moc"
