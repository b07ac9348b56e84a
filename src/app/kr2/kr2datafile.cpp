/*
 * Writes the content through QSaveFile, which fills a temporary file and puts it in place on
 * commit.
 */
#include "kr2/kr2datafile.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

QString storeKR2DataFile(const QString &folder, const QString &name, const QByteArray &content)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString path = QDir(folder).absoluteFilePath(fileName + QStringLiteral(".csv"));
    QSaveFile file(path);
    // A failed or short write skips commit(), so a file already at that path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Could not store the KR2 data file %1: %2").arg(path, file.errorString()).toStdString());
    return path;
}
