#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <string_view>
#include <vector>

class DataManager;
struct AgilentImportSettings;

using MireloPlugin::PluginInterface;

// Importer of the CSV exports of Agilent ICP-MS software, with the XML files of the acquisition
// folder beside them when they describe the same run.
class AgilentImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "agilentprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    AgilentImporter();
    ~AgilentImporter() override;

    QObject *newInstance() override;
    bool correctFormat() override;
    QString fileExtensions() override;

    // The start of the acquisition from the time line of the file's raw lines; on failure the
    // import has been reported and ended, and the result is invalid.
    QDateTime getDateTimeFromCSV(const QList<QByteArray> &lines);
    // Fills the acquisition metadata from "AcqMethod.xml" and "sample_info.xml" beside the file;
    // true when all of it was read and the sample file names the same data folder.
    bool getXMLMetadata();

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    QDateTime startFromLines(const std::vector<std::string_view> &lines, const AgilentImportSettings &settings);
    bool readXMLMetadata(const AgilentImportSettings &settings);
    void failTimeStamp(const QString &logText, const QString &errorText, const QString &messageText);

    DataManager *m_dataManager = nullptr;
};
