/*
 * Keeps a material's properties in a map and its results in a list of owned pointers, and fills
 * both from legacy tab-separated text or from JSON, while CSV and Excel tables supply results
 * only. The legacy constructor and read() append each accepted entry without looking for its name,
 * so one name can occur more than once; the table imports go through removeFirst() and addResult()
 * and so replace earlier entries. The three property setters emit signals, whereas loading and
 * changes to results emit none. Lookups scan the list and compare names exactly.
 */
#include "refmat/referencematerial.h"

#include "tabular/csvdocument.h"
#include "tabular/workbookloader.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QMetaEnum>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The value of a units key, or -1 for a text that is no key.
int unitsKey(const QString &text)
{
    bool ok = false;
    // The temporary byte array lives until the end of this statement, so the pointer from
    // constData() is valid for the call. Keys match case-sensitively.
    const int value = QMetaEnum::fromType<Result::Units>().keyToValue(text.toUtf8().constData(), &ok);
    return ok ? value : -1;
}

Result::Units unitsOrUnknown(const QString &text)
{
    const int value = unitsKey(text);
    return value < 0 ? Result::unknown : Result::Units(value);
}

// A legacy number: point as decimal separator, 0 for a text that is no number.
double legacyNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

std::runtime_error noResult(const QString &name, const QString &material)
{
    return std::runtime_error(
        QStringLiteral("There is no result named \"%1\" for reference material %2.").arg(name, material).toStdString());
}

} // namespace

ReferenceMaterial::ReferenceMaterial() : QObject(nullptr) {}

ReferenceMaterial::ReferenceMaterial(const QString &path) : QObject(nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n\r|\r|\n"));
    const QStringList lines = text.split(lineEnd, Qt::SkipEmptyParts);

    // Line prefix in the legacy text, then the property key it is stored under. "Standard Name"
    // becomes "Name", the key that name() reads.
    static const QList<QPair<QString, QString>> headers = {
        {QStringLiteral("Standard Name"), QStringLiteral("Name")},
        {QStringLiteral("Data source"), QStringLiteral("Data Source")},
        {QStringLiteral("Matrix"), QStringLiteral("Matrix")},
        {QStringLiteral("Brief description"), QStringLiteral("Description")},
        {QStringLiteral("Notes"), QStringLiteral("Notes")},
        {QStringLiteral("URL"), QStringLiteral("URL")},
    };

    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2) {
            continue;
        }
        bool header = false;
        for (const auto &h : headers) {
            // The prefix is tested against the whole line, case-sensitively, before the line can
            // count as a result row. "Brief description", a tab and "Basalt  glass" stores "Basalt
            // glass" under "Description"; a later line with the same prefix overwrites it.
            if (line.startsWith(h.first)) {
                m_properties.insert(h.second, fields.at(1).simplified());
                header = true;
                break;
            }
        }
        if (header) {
            continue;
        }
        if (line.startsWith(QLatin1String("Parameter"))) {
            qDebug() << Q_FUNC_INFO << "skipping the header row" << fields.first();
            continue;
        }
        // A result row is name, units, value and an optional uncertainty, so the units come second
        // here but fourth in the imported tables.
        if (fields.size() < 3 || fields.first().trimmed().isEmpty()) {
            continue;
        }
        auto *r = new Result();
        r->setValue(legacyNumber(fields.at(2)));
        r->setName(fields.at(0).simplified());
        r->setMeasurementCounts(1, 0, 1);
        if (fields.size() > 3) {
            r->setUncertainty(legacyNumber(fields.at(3)));
        }
        const QString units = fields.at(1).simplified();
        // An empty units field means a plain ratio, whereas a text that is no key becomes unknown.
        if (units.isEmpty()) {
            r->setUnits(Result::ratio);
        } else {
            const int key = unitsKey(units);
            qDebug() << "Here's the units int: " << key;
            r->setUnits(key < 0 ? Result::unknown : Result::Units(key));
        }
        m_results.append(r);
    }
}

ReferenceMaterial::~ReferenceMaterial()
{
    qDeleteAll(m_results);
}

// The pointer still belongs to the material. It dangles once addResult() replaces that name,
// read() refills the list or the material is destroyed.
Result *ReferenceMaterial::result(const QString &name)
{
    for (Result *r : qAsConst(m_results)) {
        if (r->name() == name) {
            return r;
        }
    }
    throw noResult(name, this->name());
}

Result ReferenceMaterial::resultCopy(const QString &name) const
{
    for (auto it = m_results.crbegin(); it != m_results.crend(); ++it) {
        if ((*it)->name() == name) {
            return **it;
        }
    }
    throw noResult(name, this->name());
}

bool ReferenceMaterial::hasResult(const QString &name) const
{
    return std::any_of(m_results.cbegin(), m_results.cend(), [&name](const Result *r) { return r->name() == name; });
}

void ReferenceMaterial::removeFirst(const QString &name)
{
    for (int i = 0; i < m_results.size(); ++i) {
        if (m_results.at(i)->name() == name) {
            // takeAt() unlinks the pointer before it is deleted, so the list never holds a
            // dangling entry. The later indices shift down, which is harmless because the loop
            // ends here.
            delete m_results.takeAt(i);
            return;
        }
    }
}

// A replaced result is deleted and the new one goes to the end of the list, so replacing changes
// the order. When replacing is not allowed, the exception comes before anything has changed.
void ReferenceMaterial::addResult(const QString &name, double value, double uncert, Result::Units units, bool replace)
{
    if (hasResult(name)) {
        if (!replace) {
            throw std::runtime_error(QStringLiteral("Tried to add %1 to reference material %2, but it already exists.")
                                         .arg(name, this->name())
                                         .toStdString());
        }
        removeFirst(name);
    }
    auto *r = new Result(value, uncert);
    r->setName(name);
    r->setUnits(units);
    m_results.append(r);
}

QString ReferenceMaterial::name() const
{
    return m_properties.value(QStringLiteral("Name")).toString();
}

// Replaces the whole map: keys absent from p are lost, including "File Path". appendProperties()
// keeps them and overwrites just the keys it is given.
void ReferenceMaterial::setProperties(const QVariantMap &p)
{
    m_properties = p;
    emit propertiesChanged();
}

void ReferenceMaterial::appendProperties(const QVariantMap &p)
{
    for (auto it = p.cbegin(); it != p.cend(); ++it) {
        m_properties.insert(it.key(), it.value());
    }
    emit propertiesChanged();
}

// Hides the QObject function of the same name and writes to the material's own map; a call through
// a QObject pointer does not reach it.
void ReferenceMaterial::setProperty(const QString &propertyName, const QVariant &propertyValue)
{
    // Read before the insert, so that the signal can carry the old value; it is an invalid
    // QVariant when the key is new.
    const QVariant previous = m_properties.value(propertyName);
    m_properties.insert(propertyName, propertyValue);
    emit propertyChanged(propertyName, previous, propertyValue);
}

QStringList ReferenceMaterial::resultNames() const
{
    QStringList names;
    names.reserve(m_results.size());
    for (const Result *r : m_results) {
        names.append(r->name());
    }
    // Sorted so that equals() can compare two materials whose results were added in a different
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

bool ReferenceMaterial::equals(const ReferenceMaterial &other) const
{
    QVariantMap mine = m_properties;
    QVariantMap theirs = other.m_properties;
    // The manager sets this key to the place a material was loaded from, so the same content in
    // two files would otherwise differ.
    mine.remove(QStringLiteral("File Path"));
    theirs.remove(QStringLiteral("File Path"));
    // The name lists have to agree before the loop below, because resultCopy() throws for a name
    // the other material lacks.
    if (mine != theirs || resultNames() != other.resultNames()) {
        return false;
    }
    for (const Result *r : m_results) {
        const Result o = other.resultCopy(r->name());
        // Exact comparison: a NaN equals nothing.
        if (!(r->value() == o.value()) || !(r->uncertainty() == o.uncertainty()) || r->units() != o.units()) {
            return false;
        }
    }
    return true;
}

void ReferenceMaterial::read(const QJsonObject &json)
{
    // Checked before anything is modified, so a failed read leaves the material as it was. A
    // missing "Results" key is accepted and gives an empty list.
    if (!json.contains(QStringLiteral("Properties"))) {
        throw std::runtime_error("Invalid reference material file.");
    }
    m_properties = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    // Deletes the old results, so pointers obtained earlier from result() or results() no longer
    // point to live objects.
    qDeleteAll(m_results);
    m_results.clear();
    const QJsonArray results = json.value(QStringLiteral("Results")).toArray();
    for (const QJsonValue &v : results) {
        auto *r = new Result();
        r->read(v.toObject());
        r->setMeasurementCounts(1, 0, 1);
        m_results.append(r);
    }
}

void ReferenceMaterial::write(QJsonObject &json) const
{
    // Only the keys "Properties" and "Results" are set; other content of the object stays.
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(m_properties);
    QJsonArray results;
    for (const Result *r : m_results) {
        QJsonObject o;
        r->write(o);
        results.append(o);
    }
    json[QStringLiteral("Results")] = results;
}

void ReferenceMaterial::importResultsCSV(const QString &path)
{
    // Everything is read and converted before the material changes.
    const CsvDocument table(path);
    const std::vector<QString> names = table.columnText(0);
    const std::vector<double> values = table.columnDouble(1);
    const std::vector<double> uncertainties = table.columnDouble(2);

    for (size_t i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // addResult() removes one more entry of the name, so a name held twice before the import
        // is held once after its row.
        removeFirst(name);
        const int row = int(i);
        // A row without a units cell gets unknown, not the ppm that addResult() has as its
        // default.
        const Result::Units units = table.hasCell(row, 3) ? unitsOrUnknown(table.cell(row, 3)) : Result::unknown;
        addResult(name, values[i], uncertainties[i], units, true);
    }
}

void ReferenceMaterial::importResultsExcel(const QString &path)
{
    const std::unique_ptr<XlsxWorksheet> sheet = WorkbookLoader::currentWorksheet(path);
    if (!sheet || !sheet->dimension().isValid()) {
        return;
    }
    const XlsxWorksheet::Range range = sheet->dimension();
    const int rows = range.rowCount();
    const bool hasUnits = range.columnCount() > 3;
    // Sheet rows count from 1 and row 1 is the header: a used range A1:D5 gives rows 2 to 5, with
    // units from its fourth column.
    for (int row = 2; row <= rows; ++row) {
        const QString name = sheet->read(row, 1).toString();
        removeFirst(name);
        const double value = sheet->read(row, 2).toDouble();
        const double uncert = sheet->read(row, 3).toDouble();
        const Result::Units units = hasUnits ? unitsOrUnknown(sheet->read(row, 4).toString()) : Result::unknown;
        addResult(name, value, uncert, units, true);
    }
}
