#pragma once

#include "mirelocore.h"

#include <QObject>

// Holds the results of every selection and channel of a session.
class MIRELO_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT

public:
    enum OutlierRejectionType : int { None = 0, TwoSDRejection = 1, ThreeSDRejection = 2 };
    Q_ENUM(OutlierRejectionType)

    enum AverageType : int { Mean = 0, Median = 1, WeightedMean = 2 };
    Q_ENUM(AverageType)

    enum UncertaintyType : int {
        TwoSDabsolute = 0,
        TwoSDpercent = 1,
        TwoSDppm = 2,
        TwoSEabsolute = 3,
        TwoSEpercent = 4,
        TwoSEppm = 5
    };
    Q_ENUM(UncertaintyType)

    explicit ResultsManager(QObject *parent = nullptr);
    ~ResultsManager() override;
};
