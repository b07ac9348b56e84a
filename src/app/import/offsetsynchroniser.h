#pragma once

#include "import/datafilesmodel.h"
#include "records/logsample.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <exception>

// The laser-log offsets that line a data channel up with the laser's on/off pattern (any thread).
class OffsetSynchroniser
{
public:
    enum Method { Correlation = 0, RisingEdge = 1 };

    // A sample with the model row its offset belongs to.
    struct RowSample
    {
        int row = -1;
        LogSample sample;
    };

    struct Result
    {
        // (row, offset) in the order computed; NaN results are left out.
        QList<QPair<int, double>> offsets;
        // What ended the run early; the offsets before it stand.
        std::exception_ptr error;
        bool cancelled = false;
    };

    // mode is a resolved data mode: Selection (1), Pairwise (2) or Local (3); any other computes
    // nothing. files and samples are sorted here (by start).
    static Result run(int mode, int method, const QString &channel, QList<DataFilesModel::DataFile> files,
                      QList<RowSample> samples, const std::atomic<bool> *cancel = nullptr);

    static double offset(int method, const arma::vec &dataTime, const arma::vec &dataValues, const arma::vec &logTime,
                         const arma::vec &logOnOff);
};
