/*
 * Defines the pattern records as plain values, together with the functions that fill them from
 * JSON and name their codes. A KR2Pattern contains two KR2PatternPass records, and each of these
 * contains a KR2ImagingModeInfo with its shots. Types and directions are kept as int, so a number
 * outside the enums survives reading.
 */
#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <vector>

// Records of the laser controller's patterns, read from its JSON answers. Every reader throws the
// JSON library's error for a missing or mistyped member; no partly read record reaches the caller.

enum KR2PatternType : int {
    // These values are the numbers in the JSON and also the positions in the name table of the
    // source file, so both must change together. Order matters too: isImaging() compares with
    // GroupBezier, so 13 counts as imaging but Image, 9, does not.
    SpotGrid = 0,
    SpotLine = 1,
    Line = 2,
    Raster = 3,
    Spot = 4,
    RefMark = 5,
    Text = 6,
    Curve = 7,
    Lasso = 8,
    Image = 9,
    GroupSpot = 10,
    GroupLine = 11,
    GroupBezier = 12,
    ImageLine = 13,
    ImagingLineRaster = 14,
    ImageLasso = 15,
    // One past the last named type; patternTypeFromName returns it for a name it doesn't find.
    Unknown = 16
};

// The values index the table of direction names. LeftToRight is also what an unrecognised name
// gives.
enum KR2ScanDirection : int { LeftToRight = 0, RightToLeft = 1, TopToBottom = 2, BottomToTop = 3 };

QString patternTypeName(int type);
int patternTypeFromName(const QString &name);
QString scanDirectionName(int direction);
int scanDirectionFromName(const QString &name);

struct KR2Point
{
    float X = 0;
    float Y = 0;
    float Z = 0;
};

struct KR2Xyr
{
    int X = 0;
    int Y = 0;
    int R = 0;
};

struct KR2ShotInfo
{
    KR2Point StageMovementStartPoint;
    KR2Point StartPoint;
    KR2Point FirstShotPoint;
    KR2Point LastShotPoint;
    KR2Point EndPoint;
    KR2Point StageMovementEndPoint;
    int NumShots = 0;
    double Remainder = 0;
};

struct KR2ImagingModeInfo
{
    double ScanSpeed = 0;
    double BackOffDistance = 0;
    double TargetSpacing = 0;
    double TimeToFirstShot = 0;
    // Empty when the JSON list is empty and also when it could not be read; the two can't be told
    // apart.
    std::vector<KR2ShotInfo> ImagingShotInfo;
};

// One layout serves both the ablation and the preablation pass.
struct KR2PatternPass
{
    bool AutoRotate = false;
    int NumPasses = 0;
    int BurstCount = 0;
    bool BurstMode = false;
    int DepthPerPass = 0;
    int DwellTime = 0;
    float EnergyPercent = 0;
    float Fluence = 0;
    bool FluenceMode = false;
    int IntersitePause = 0;
    double Overlap = 0;
    int RepRate = 0;
    int ScanSpeed = 0;
    bool UseIva = false;
    bool UseApertureWheel = false;
    int SpotSize = 0;
    bool UseXyr = false;
    KR2Xyr Xyr;
    KR2ImagingModeInfo ImagingModeInfo;
};

struct KR2Pattern
{
    KR2PatternPass AblationPass;
    int GridSpacing = 0;
    QString Name;
    int PatternNumber = 0;
    QString Id;
    KR2PatternPass PreablationPass;
    bool AblationPassEnabled = false;
    bool PreAblationPassEnabled = false;
    int RasterSpacing = 0;
    bool ScanAllLinesInSameDirecion = false;
    bool ScanAllPassesInSameDirecion = false;
    bool CloseShutterAfterScan = false;
    bool IsReversed = false;
    int RunQueueOrder = 0;
    bool StandardPattern = false;
    // A KR2PatternType value. The default 0 is SpotGrid, so a record that was never filled looks
    // like a spot grid.
    int Type = 0;
    std::vector<KR2Point> Vertices;
    std::vector<KR2Point> HandlingPoints;
    double EstimateTime = 0;
    int ImageModeScanDirection = 0;

    // Not in the JSON: the data file and the laser log of the pattern's latest run.
    QString dataFilePath;
    QString logFilePath;

    // Types above GroupBezier are imaging patterns.
    bool isImaging() const { return Type > GroupBezier; }
};

using KR2PatternList = QList<KR2Pattern>;

KR2Point readKR2Point(const nlohmann::json &json);
KR2Xyr readKR2Xyr(const nlohmann::json &json);
KR2ShotInfo readKR2ShotInfo(const nlohmann::json &json);
KR2ImagingModeInfo readKR2ImagingModeInfo(const nlohmann::json &json);
KR2PatternPass readKR2PatternPass(const nlohmann::json &json);
// Reads a whole pattern; the readers above are called by it, directly or through one another.
KR2Pattern readKR2Pattern(const nlohmann::json &json);
