#include "datareductionscheme.h"

DataReductionScheme::DataReductionScheme(const QString &name) : QObject(nullptr), m_name(name) {}

DataReductionScheme::~DataReductionScheme() = default;

QString DataReductionScheme::drsName() const
{
    return m_name;
}

void DataReductionScheme::setDRSName(const QString &name)
{
    m_name = name;
}
