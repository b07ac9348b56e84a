/*
 * Shifts numbered log files up by one to free the main path for a new run.
 */
#include "log/logfilerotation.h"

#include <QFile>
#include <QFileInfo>

QString LogFileRotation::generationPath(const QString &path, int generation)
{
    return generation == 0 ? path : path + QLatin1Char('.') + QString::number(generation);
}

bool LogFileRotation::rotate(const QString &path, int generations)
{
    const QFileInfo current(path);
    // An empty file has nothing to keep and would push a kept one out.
    if (!current.isFile() || current.size() == 0 || generations < 1)
        return true;
    // Frees the last slot first, since QFile::rename does not overwrite an existing file.
    QFile::remove(generationPath(path, generations));
    // Goes from oldest to newest so that each target is already free: with 3 generations, ".2"
    // becomes ".3", ".1" becomes ".2", then path becomes ".1". As path moves last, a failure
    // earlier leaves it in place.
    for (int generation = generations - 1; generation >= 0; --generation) {
        const QString from = generationPath(path, generation);
        if (QFileInfo::exists(from) && !QFile::rename(from, generationPath(path, generation + 1)))
            return false;
    }
    return true;
}
