/*
 * Turns the controller's pattern JSON into records, and converts pattern types and scan directions
 * between numbers and names. readKR2Pattern is the outermost reader: it reads two passes, each
 * with its imaging data, and the point lists through the smaller readers. Each reader fills a
 * local record and returns it at the end, so an exception leaves the caller with nothing half
 * filled. The shot list of the imaging data is the exception, as its errors are swallowed.
 */
#include "kr2/kr2pattern.h"

#include "kr2/kr2jsonread.h"

#include <QStringList>

using namespace kr2json;

namespace {
// The position is the KR2PatternType value: entry 3 is "Raster", and Raster is 3. The sixteen
// entries cover 0 to 15, so Unknown (16) has none. Reordering them would rename the types.
const QStringList &patternTypeNames()
{
    static const QStringList names = {
        QStringLiteral("SpotGrid"),    QStringLiteral("SpotLine"),  QStringLiteral("Line"),
        QStringLiteral("Raster"),      QStringLiteral("Spot"),      QStringLiteral("RefMark"),
        QStringLiteral("Text"),        QStringLiteral("Curve"),     QStringLiteral("Lasso"),
        QStringLiteral("Image"),       QStringLiteral("GroupSpot"), QStringLiteral("GroupLine"),
        QStringLiteral("GroupBezier"), QStringLiteral("ImageLine"), QStringLiteral("ImagingLineRaster"),
        QStringLiteral("ImageLasso")};
    return names;
}

// Positions follow KR2ScanDirection in the same way, 0 to 3.
const QStringList &scanDirectionNames()
{
    static const QStringList names = {QStringLiteral("LeftToRight"), QStringLiteral("RightToLeft"),
                                      QStringLiteral("TopToBottom"), QStringLiteral("BottomToTop")};
    return names;
}
} // namespace

QString patternTypeName(int type)
{
    // The range check comes first because at() needs a valid index: 8 gives "Lasso", while -1 and
    // 16 give "Unknown".
    return type >= 0 && type < patternTypeNames().size() ? patternTypeNames().at(type) : QStringLiteral("Unknown");
}

int patternTypeFromName(const QString &name)
{
    const int index = patternTypeNames().indexOf(name);
    // The match is exact, including case: "Lasso" gives 8, but "lasso" is not found and gives 16.
    return index < 0 ? Unknown : index;
}

QString scanDirectionName(int direction)
{
    return direction >= 0 && direction < scanDirectionNames().size() ? scanDirectionNames().at(direction)
                                                                     : QStringLiteral("Unknown");
}

int scanDirectionFromName(const QString &name)
{
    const int index = scanDirectionNames().indexOf(name);
    // There is no unknown direction, so the way back isn't exact: 4 is named "Unknown", and that
    // name reads as LeftToRight, 0.
    return index < 0 ? LeftToRight : index;
}

KR2Point readKR2Point(const nlohmann::json &json)
{
    // All three coordinates are required; a point without "Z" throws and fails the record that
    // contains it.
    KR2Point point;
    point.X = readFloat(json, "X");
    point.Y = readFloat(json, "Y");
    point.Z = readFloat(json, "Z");
    return point;
}

KR2Xyr readKR2Xyr(const nlohmann::json &json)
{
    // Whole numbers here, unlike the floats of KR2Point: 1.5 is read as 1.
    KR2Xyr xyr;
    xyr.X = readInt(json, "X");
    xyr.Y = readInt(json, "Y");
    xyr.R = readInt(json, "R");
    return xyr;
}

KR2ShotInfo readKR2ShotInfo(const nlohmann::json &json)
{
    KR2ShotInfo info;
    // The nested points go through at() as well, so one missing point, or one missing coordinate
    // in any of the six, rejects the whole shot record.
    info.StageMovementStartPoint = readKR2Point(json.at("StageMovementStartPoint"));
    info.StartPoint = readKR2Point(json.at("StartPoint"));
    info.FirstShotPoint = readKR2Point(json.at("FirstShotPoint"));
    info.LastShotPoint = readKR2Point(json.at("LastShotPoint"));
    info.EndPoint = readKR2Point(json.at("EndPoint"));
    info.StageMovementEndPoint = readKR2Point(json.at("StageMovementEndPoint"));
    info.NumShots = readInt(json, "NumShots");
    info.Remainder = readDouble(json, "Remainder");
    return info;
}

KR2ImagingModeInfo readKR2ImagingModeInfo(const nlohmann::json &json)
{
    KR2ImagingModeInfo info;
    info.ScanSpeed = readDouble(json, "ScanSpeed");
    info.BackOffDistance = readDouble(json, "BackOffDistance");
    info.TargetSpacing = readDouble(json, "TargetSpacing");
    info.TimeToFirstShot = readDouble(json, "TimeToFirstShot");
    // Catches a missing list, a value that is no array and a bad element alike. It is all or
    // nothing: with two good shots and a broken third the result is empty, not two shots. The four
    // numbers above stay required.
    try {
        info.ImagingShotInfo = readList<KR2ShotInfo>(json, "ImagingShotInfo", readKR2ShotInfo);
    } catch (const nlohmann::json::exception &) {
        info.ImagingShotInfo.clear(); // the one optional member
    }
    return info;
}

KR2PatternPass readKR2PatternPass(const nlohmann::json &json)
{
    KR2PatternPass pass;
    pass.AutoRotate = readBool(json, "AutoRotate");
    pass.NumPasses = readInt(json, "NumPasses");
    pass.BurstCount = readInt(json, "BurstCount");
    pass.BurstMode = readBool(json, "BurstMode");
    pass.DepthPerPass = readInt(json, "DepthPerPass");
    pass.DwellTime = readInt(json, "DwellTime");
    pass.EnergyPercent = readFloat(json, "EnergyPercent");
    pass.Fluence = readFloat(json, "Fluence");
    pass.FluenceMode = readBool(json, "FluenceMode");
    pass.IntersitePause = readInt(json, "IntersitePause");
    pass.Overlap = readDouble(json, "Overlap");
    pass.RepRate = readInt(json, "RepRate");
    // An int in the pass, while the member of the same name in the imaging data is a double.
    pass.ScanSpeed = readInt(json, "ScanSpeed");
    pass.UseIva = readBool(json, "UseIva");
    pass.UseApertureWheel = readBool(json, "UseApertureWheel");
    pass.SpotSize = readInt(json, "SpotSize");
    pass.UseXyr = readBool(json, "UseXyr");
    // Required even when UseXyr is false; at() throws if it is absent.
    pass.Xyr = readKR2Xyr(json.at("Xyr"));
    // The object itself must be there; only its shot list may be missing.
    pass.ImagingModeInfo = readKR2ImagingModeInfo(json.at("ImagingModeInfo"));
    return pass;
}

KR2Pattern readKR2Pattern(const nlohmann::json &json)
{
    KR2Pattern pattern;
    // Both passes must be present and complete, whatever the two enabled flags further down say.
    pattern.AblationPass = readKR2PatternPass(json.at("AblationPass"));
    pattern.GridSpacing = readInt(json, "GridSpacing");
    pattern.Name = readText(json, "Name");
    pattern.PatternNumber = readInt(json, "PatternNumber");
    pattern.Id = readText(json, "Id");
    pattern.PreablationPass = readKR2PatternPass(json.at("PreablationPass"));
    pattern.AblationPassEnabled = readBool(json, "AblationPassEnabled");
    pattern.PreAblationPassEnabled = readBool(json, "PreAblationPassEnabled");
    pattern.RasterSpacing = readInt(json, "RasterSpacing");
    // The spelling "Direcion" is the key that is looked up, here and in the next line. Changing it
    // alone would make at() throw for JSON that uses it.
    pattern.ScanAllLinesInSameDirecion = readBool(json, "ScanAllLinesInSameDirecion");
    pattern.ScanAllPassesInSameDirecion = readBool(json, "ScanAllPassesInSameDirecion");
    pattern.CloseShutterAfterScan = readBool(json, "CloseShutterAfterScan");
    pattern.IsReversed = readBool(json, "IsReversed");
    pattern.RunQueueOrder = readInt(json, "RunQueueOrder");
    pattern.StandardPattern = readBool(json, "StandardPattern");
    // Stored without a range check: 20 is kept as 20, and patternTypeName then gives "Unknown".
    pattern.Type = readInt(json, "Type");
    // An empty array gives an empty list, but a missing one, or a single bad point, fails the
    // whole pattern. The same holds for HandlingPoints.
    pattern.Vertices = readList<KR2Point>(json, "Vertices", readKR2Point);
    pattern.HandlingPoints = readList<KR2Point>(json, "HandlingPoints", readKR2Point);
    pattern.EstimateTime = readDouble(json, "EstimateTime");
    // Also unchecked; scanDirectionName copes with values outside 0 to 3.
    pattern.ImageModeScanDirection = readInt(json, "ImageModeScanDirection");
    return pattern;
}
