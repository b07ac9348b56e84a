/*
 * Declares the base that a QA/QC check derives from. A subclass supplies the name, the settings
 * widget, updateReport and run; the base keeps the settings and collects the report. Results reach
 * the outside through the getters and the three signals.
 */
#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Declared only, which is enough for pointers and references and spares users of this header the
// GUI headers.
class QImage;
class QPixmap;
class QWidget;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// Base of the QA/QC modules that check reduced results and publish an HTML report.
class MIRELO_CORE_EXPORT QAQCModule : public QObject
{
    Q_OBJECT

public:
    enum MessageLevel : int { InformationMessage = 0, WarningMessage = 1, AlertMessage = 2, ErrorMessage = 3 };
    Q_ENUM(MessageLevel)

    enum Status : int { NotRun = 0, Success = 1, SuccessWithWarnings = 2, SuccessWithAlerts = 3, Error = 4 };
    Q_ENUM(Status)

    // One finding of a module, with the session objects it concerns (each may be null).
    struct QAQCMessage
    {
        QSharedPointer<TimeSeriesData> channel;
        QSharedPointer<Selection> selection;
        QSharedPointer<SelectionGroup> group;
        QString text;
        // Takes a MessageLevel value, stored as a plain int.
        int level = InformationMessage;
        QDateTime time;
    };

    QAQCModule();
    ~QAQCModule() override;

    virtual QWidget *settingsWidget() = 0;
    // Returns the same widget as settingsWidget unless a subclass overrides it.
    virtual QWidget *PTsettingsWidget();
    virtual QString name() = 0;
    Q_INVOKABLE void clearReport();
    Q_INVOKABLE void pushHtml(const QString &html);
    Q_INVOKABLE void pushFigure(const QPixmap &fig);
    Q_INVOKABLE void pushImage(const QImage &img);
    Q_INVOKABLE virtual QVariantMap settings();
    Q_INVOKABLE virtual void setSetting(const QString &name, QVariant value);
    Q_INVOKABLE virtual void setSettings(const QVariantMap &s);
    Q_INVOKABLE virtual void setDefaultSetting(const QString &name, QVariant value);
    virtual void settingsToJson(QJsonObject &json);
    virtual void loadSettings(const QJsonObject &json);

    QString html() const;
    // The figures pushed since the report was cleared, each a QPixmap.
    QVariantList figures() const;
    QList<QAQCMessage> messages() const;
    Status status() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isPTAction() const;
    void setPTAction(bool ptAction);

Q_SIGNALS:
    void reportChanged(const QString &html);
    // The parameter type is written with its class scope because Qt matches signatures and
    // registered types by that text.
    void message(QAQCModule::QAQCMessage message);
    void finished(QAQCModule::Status s);

public Q_SLOTS:
    void clearMessages();
    void invalidateReport();
    // Runs on each setSetting and setSettings of the base, so it must cope with settings that are
    // only partly filled in.
    virtual void updateReport() = 0;
    virtual void run() = 0;

protected:
    QString m_html;
    QList<QAQCMessage> m_messages;
    QVariantMap m_settings;
    // The base only reads this; a subclass has to set it.
    Status m_status = NotRun;
    bool m_enabled = false;
    bool m_isPTAction = false;
    QVariantList m_figures;
};

// Lets the struct be held in a QVariant and registered by qRegisterMetaType. It must stand at
// global scope, after the complete type.
Q_DECLARE_METATYPE(QAQCModule::QAQCMessage)
