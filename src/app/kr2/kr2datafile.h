#pragma once

#include <QByteArray>
#include <QString>

// Stores a data file fetched from the controller as <name>.csv directly in folder ("/" and "\" in
// the name become "_"), replacing the whole file at once. Returns its path; throws
// std::runtime_error "Could not store the KR2 data file <path>: <reason>" when it cannot be written.
QString storeKR2DataFile(const QString &folder, const QString &name, const QByteArray &content);
