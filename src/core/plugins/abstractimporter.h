#pragma once

#include "mireloarray.h"
#include "mirelocore.h"
#include "records/logsample.h"

#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <mutex>

class QSettings;

namespace h5 {
class Lock;
}

// Base of every importer: the file to read, the instrument name, the asynchronous import and
// the signals through which an importer reports what it found.
class MIRELO_CORE_EXPORT AbstractImporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)

public:
    explicit AbstractImporter(const QString &machineName);
    ~AbstractImporter() override;

    QString fileName() const;
    void setFileName(const QString &fileName);
    QString machineName() const;
    void setMachineName(const QString &machineName);

    // True when the file set by setFileName belongs to this importer.
    virtual bool correctFormat() = 0;
    // The suffixes read, with their dots, several separated by ";" (".h5;.mi4").
    virtual QString fileExtensions() = 0;

    // Blocks until a worker run started by importDataAsync has ended; returns at once when there
    // is none. Not for the worker itself.
    void waitForFinished();

    // Parses an instrument time stamp with a blank-separated format of date-time field letters.
    static QDateTime convertTimeStamp(const QString &timeStamp, const QString &format);
    // The same with the given locale.
    static QDateTime convertTimeStamp(const QString &timeStamp, const QString &format, const QLocale &locale);
    // The same conversion with the given locale, writing nothing to the log when it fails (for
    // callers that try many formats).
    static QDateTime convertTimeStampQuietly(const QString &timeStamp, const QString &format, const QLocale &locale);
    // The locale time stamps are read with ("ImportLocale").
    static QLocale timeStampLocale();
    // The same from the given settings.
    static QLocale timeStampLocale(const QSettings &settings);

Q_SIGNALS:
    void task(QString title);
    void progress(double progress);
    void message(QString message);
    void finished();
    void timeSeriesData(QString typeString, QString name, QVariantMap properties, arma::vec data,
                        arma::vec time = arma::vec());
    void sessionDRSSettings(QVariantMap);
    void sampleNames(QStringList names);
    void channelNames(QStringList names);
    void sizeInBytes(size_t size);
    void importError(QString error);
    // What the file lost that the import still loaded around (rows left out, channels missing),
    // one text each, before the import's last message.
    void importWarning(QString warning);
    void startTime(QDateTime time);
    void endTime(QDateTime time);
    void duration(double duration);
    void data(QHash<QString, QSharedPointer<arma::vec>> data);
    void time(QSharedPointer<arma::vec> time);
    void dwellTimes(QHash<QString, double> dwellTimes);
    void masses(QHash<QString, QPair<QString, QString>> masses);
    void logSamples(QList<LogSample> samples);

public Q_SLOTS:
    virtual void importData(bool addToSession = true) = 0;
    // Runs importData on the global pool when "Multithreading/Importers" is true, else here.
    virtual void importDataAsync(bool addToSession = true);

protected:
    // Serialises every HDF5 and netCDF call of the importers; recursive, so a reader that holds
    // it may call its own helpers that take it again.
    static std::recursive_mutex s_hdfMutex;
    friend class h5::Lock;

    QString m_fileName;
    QString m_machineName;
    QFuture<void> m_importFuture;
    QFutureWatcher<void> m_importWatcher;

    // Acquisition metadata that an importer may read from files beside its data file.
    QString m_sampleLabel;
    QString m_instrumentName;
    QDateTime m_acquisitionTime;
    QStringList m_channelList;
    QList<float> m_dwellTimes;
    QList<QPair<QString, QString>> m_massPairs;
};
