#pragma once

#include "h5export.h"

#include <QString>

// Runs the probe program "mirelo-h5probe" (beside the plug-ins) on an HDF5-based file before an
// importer reads it in process: the probe opens the file with the same reading code and reads
// every attribute, type and dataset header, so damage that would crash or hang the HDF5 or netCDF
// library ends the probe, not the program.
class MIRELO_H5_EXPORT FileProbe
{
public:
    enum Kind {
        SessionFile, // every group, attribute, dataset header and text dataset, through the h5 layer
        NetCDFFile   // the PerkinElmer attributes and variable headers, through the netCDF library
    };

    // Within the importers' 10 s limit, with room to report a refused file inside it.
    static constexpr int timeLimitMs = 8000;

    // The probe program beside the plug-ins of the running program.
    static QString programPath();
    // True when the file carries the HDF5 signature at offset 0 or at a user-block size (512, 1024, ...).
    static bool isHdf5(const QString &path);
    // Empty when the probe read the file to its end; otherwise why it stopped, ready to follow
    // "damaged (": "its check crashed at: <last step>", "its check did not finish within 8 s ...".
    static QString check(const QString &path, Kind kind, int timeLimit = timeLimitMs,
                         const QString &program = programPath());
    // check() once per file: a file checked before and not changed since (same size and time of
    // change) gets the verdict it got then, so an importer may check in correctFormat and again
    // in importData without running the probe twice.
    static QString checkOnce(const QString &path, Kind kind);
};
