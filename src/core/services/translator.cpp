/*
 * Loads the translation files found in the resources into a map and keeps track of the selected
 * one. The constructor reads the saved language name, fills the map and then hands the name to
 * setTranslator, which looks it up and stores the result. Nothing is installed in the application
 * here: callers take the pointer from currentTranslator, which is null for a language without a
 * loaded file.
 */
#include "services/translator.h"

#include "log/log.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

Translator::Translator()
{
    QSettings settings;
    m_currentName = settings.value(QStringLiteral("Language"), QStringLiteral("English")).toString();

    static const QRegularExpression pattern(QStringLiteral(":\\/translations\\/mirelo4_(\\w+)\\.qm"));
    QDirIterator entries(QStringLiteral(":/translations"));
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QRegularExpressionMatch match = pattern.match(path);
        if (!match.hasMatch())
            continue;
        // The group may hold an underscore: mirelo4_pt_BR.qm gives pt_BR, and the map key is then
        // "Portuguese", without the country.
        const QString code = match.captured(1);
        const QLocale locale(code);
        // QLocale falls back to the C locale for a code it does not know, so such a file gets no
        // entry.
        if (locale.language() == QLocale::C)
            continue;
        const QString language = QLocale::languageToString(locale.language());

        auto *translator = new QTranslator;
        if (translator->load(QStringLiteral(":/translations/mirelo4_%1.qm").arg(code))) {
            // Another code of the same language was loaded before: the later one replaces it.
            delete m_translations.value(language);
            m_translations.insert(language, translator);
        } else {
            MiLog().debugWithOrigin(QStringLiteral("Could not load translation file %1").arg(path),
                                    QString::fromLatin1(Q_FUNC_INFO));
            delete translator;
        }
    }

    // Must come after the loop: on an empty map the lookup would leave m_currentTranslator null
    // for good.
    setTranslator(m_currentName);
}

Translator::Translator(const Translator &other) = default;

Translator::Translator(Translator &&other) noexcept
    : m_translations(std::move(other.m_translations)), m_currentName(std::move(other.m_currentName)),
      m_currentTranslator(other.m_currentTranslator)
{
    other.m_currentTranslator = nullptr;
}

Translator &Translator::operator=(const Translator &other) = default;

Translator &Translator::operator=(Translator &&other) noexcept
{
    if (this != &other) {
        m_translations = std::move(other.m_translations);
        m_currentName = std::move(other.m_currentName);
        m_currentTranslator = other.m_currentTranslator;
        other.m_currentTranslator = nullptr;
    }
    return *this;
}

Translator::~Translator() = default;

QString Translator::currentTranslationName() const
{
    return m_currentName;
}

QTranslator *Translator::currentTranslator() const
{
    return m_currentTranslator;
}

void Translator::setTranslator(const QString &name)
{
    m_currentName = name;
    auto it = m_translations.find(name);
    // An unknown name is kept with a null translator, so it shows up in translationsMap as well.
    if (it == m_translations.end())
        it = m_translations.insert(name, nullptr);
    m_currentTranslator = it.value();
}

QMap<QString, QTranslator *> Translator::translationsMap() const
{
    return m_translations;
}

Translator &MiTranslator()
{
    static Translator instance;
    return instance;
}
