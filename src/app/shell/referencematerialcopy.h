#pragma once

#include <QByteArray>
#include <QString>

// Copies each built-in reference-material file into the reference-material folder unless a file of
// that name is there; an identical one is skipped with a debug line, a different one stays unchanged.
void copyReferenceMaterials();

// MD5 of the file's bytes without carriage returns, lower-case hex; empty when it cannot be read.
QByteArray fileHash(const QString &path);
