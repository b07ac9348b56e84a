#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataProcessor;
class DataReductionScheme;
class QAQCModule;

// Keeps the held schemes' and QA/QC modules' settings with the session: stores them in the session
// before a save and puts them back after an open. What an opened file does not hold starts from the
// settings each scheme or module had when the holder made it.
class SessionSettingsKeeper : public QObject
{
    Q_OBJECT

public:
    explicit SessionSettingsKeeper(DataProcessor *holder);

    // Called by the holder each time it has made its schemes and modules.
    void rememberDefaults();
    void store();
    void restore();

    // The QA/QC state entry of a module: its name, whether it is enabled and its settings.
    static QVariantMap moduleEntry(QAQCModule *module);

private:
    QList<DataReductionScheme *> schemes() const;
    QList<QAQCModule *> modules() const;
    // note: log that the file holds nothing for it, when it does not.
    void restoreScheme(DataReductionScheme *scheme, bool note);
    void restoreModule(QAQCModule *module, const QList<QVariant> &state, bool note);

    DataProcessor *m_holder;
    QHash<QString, QVariantMap> m_schemeDefaults;
    QHash<QString, QVariantMap> m_moduleDefaults;
    bool m_openFailed = false;
};
