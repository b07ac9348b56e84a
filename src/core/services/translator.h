#pragma once

#include "mirelocore.h"

#include <QMap>
#include <QString>

class QTranslator;

// The interface translations compiled into the resources under ":/translations/", one translator per
// language keyed by the language's English name, and the language the settings select.
// The translators are never deleted: copies and the map only point at them.
class MIRELO_CORE_EXPORT Translator
{
public:
    Translator();
    Translator(const Translator &other);
    Translator(Translator &&other) noexcept;
    Translator &operator=(const Translator &other);
    Translator &operator=(Translator &&other) noexcept;
    ~Translator();

    QString currentTranslationName() const;
    QTranslator *currentTranslator() const;
    void setTranslator(const QString &name);
    QMap<QString, QTranslator *> translationsMap() const;

private:
    QMap<QString, QTranslator *> m_translations;
    QString m_currentName;
    QTranslator *m_currentTranslator = nullptr;
};

// The one translator holder of the process, built on first use.
MIRELO_CORE_EXPORT Translator &MiTranslator();
