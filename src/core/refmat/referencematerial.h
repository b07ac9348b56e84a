#pragma once

#include "mirelocore.h"
#include "results/result.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A standard sample of known composition: descriptive properties and named reference values.
// The material owns every Result in its list.
class MIRELO_CORE_EXPORT ReferenceMaterial : public QObject
{
    Q_OBJECT

public:
    ReferenceMaterial();
    // Reads a legacy tab-separated description; a file that cannot be opened gives an empty material.
    explicit ReferenceMaterial(const QString &path);
    ~ReferenceMaterial() override;

    // The first result of that name; throws std::runtime_error when there is none.
    Q_INVOKABLE Result *result(const QString &name);
    // A copy of the last result of that name; throws std::runtime_error when there is none.
    Q_INVOKABLE Result resultCopy(const QString &name) const;
    // The live list: results appended through it pass to the material.
    Q_INVOKABLE QList<Result *> *results() { return &m_results; }
    Q_INVOKABLE bool hasResult(const QString &name) const;
    Q_INVOKABLE void addResult(const QString &name, double value, double uncert, Result::Units units = Result::ppm,
                               bool replace = true);
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setProperties(const QVariantMap &p);
    Q_INVOKABLE void appendProperties(const QVariantMap &p);
    Q_INVOKABLE void setProperty(const QString &propertyName, const QVariant &propertyValue);
    Q_INVOKABLE QVariantMap properties() const { return m_properties; }
    Q_INVOKABLE QVariant property(const QString &propertyName) const { return m_properties.value(propertyName); }
    Q_INVOKABLE void read(const QJsonObject &json);
    Q_INVOKABLE void write(QJsonObject &json) const;

    QStringList resultNames() const;
    // Same properties (but "File Path"), the same result names and equal values, uncertainties and units.
    bool equals(const ReferenceMaterial &other) const;
    // Result tables: name, value, uncertainty and units columns after a header row.
    void importResultsCSV(const QString &path);
    // Throws std::runtime_error when the workbook reader cannot be loaded.
    void importResultsExcel(const QString &path);

Q_SIGNALS:
    void propertyChanged(const QString &pName, QVariant previousValue, QVariant newValue);
    void propertiesChanged();

private:
    void removeFirst(const QString &name);

    QMap<QString, QVariant> m_properties;
    QList<Result *> m_results;
};
