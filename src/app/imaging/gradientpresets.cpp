/*
 * Maps preset numbers to colour gradients, and to text keys and back. Numbers below gpViridis are
 * answered by QCustomPlot's own enumeration, the keys through Qt's meta-object. The rest index two
 * parallel arrays, keys and resource files, by preset minus gpViridis, so both must keep the order
 * of the constants. The colour tables are read together at first need and kept.
 */
#include "gradientpresets.h"

#include <QFile>
#include <QMetaEnum>
#include <QTextStream>
#include <QVector>

#include <mutex>

// Kept outside the namespaces, because Q_INIT_RESOURCE declares a function that must be found in
// the global one.
static void initColormapResources()
{
    Q_INIT_RESOURCE(colormaps);
}

namespace GradientPresets {

namespace {

const char *const extraKeys[] = {"gpViridis", "gpBatlow", "gpDavos"};
const char *const extraFiles[] = {":/colormaps/viridis.txt", ":/colormaps/batlow.txt", ":/colormaps/davos.txt"};

QMetaEnum stockPresets()
{
    const QMetaObject &meta = QCPColorGradient::staticMetaObject;
    return meta.enumerator(meta.indexOfEnumerator("GradientPreset"));
}

// 256 rows of red, green and blue in 0 to 1 as 8-bit colours.
QVector<QColor> readTable(const char *path)
{
    QVector<QColor> colors;
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return colors;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3)
            continue;
        int rgb[3];
        // 0.5 gives 127.5 and rounds to 128; text that is no number reads as 0.
        for (int i = 0; i < 3; ++i)
            rgb[i] = qBound(0, qRound(parts.at(i).toDouble() * 255.0), 255);
        colors << QColor(rgb[0], rgb[1], rgb[2]);
    }
    return colors;
}

const QVector<QColor> &table(int extra)
{
    static std::once_flag once;
    static QVector<QColor> tables[3];
    // Concurrent first callers wait here until all three tables are filled; afterwards they are
    // only read.
    std::call_once(once, [] {
        initColormapResources();
        for (int i = 0; i < 3; ++i)
            tables[i] = readTable(extraFiles[i]);
    });
    return tables[extra];
}

} // namespace

QCPColorGradient gradientPreset(int preset)
{
    if (preset >= 0 && preset < gpViridis)
        return QCPColorGradient(static_cast<QCPColorGradient::GradientPreset>(preset));
    QCPColorGradient gradient;
    if (preset < gpViridis || preset >= presetCount)
        return gradient;
    const QVector<QColor> &colors = table(preset - gpViridis);
    gradient.setColorInterpolation(QCPColorGradient::ciRGB);
    QMap<double, QColor> stops;
    // With 256 colours the stops run from 0 to 255/256, each at its own position.
    for (int i = 0; i < colors.size(); ++i)
        stops.insert(i / double(colors.size()), colors.at(i));
    gradient.setColorStops(stops);
    return gradient;
}

QString presetKey(int preset)
{
    if (preset >= gpViridis && preset < presetCount)
        return QString::fromLatin1(extraKeys[preset - gpViridis]);
    const char *key = preset >= 0 ? stockPresets().valueToKey(preset) : nullptr;
    return key ? QString::fromLatin1(key) : QString();
}

int presetFromKey(const QString &key)
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(extraKeys[i]))
            return gpViridis + i;
    // Qt answers -1 for a key it does not know.
    return stockPresets().keyToValue(key.toLocal8Bit().constData());
}

} // namespace GradientPresets
