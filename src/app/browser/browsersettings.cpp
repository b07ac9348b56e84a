#include "browser/browsersettings.h"

#include <QMetaEnum>
#include <qcustomplot.h>

QCPColorGradient Settings::DefaultTableGradient(QSettings *settings)
{
    const QMetaObject &meta = QCPColorGradient::staticMetaObject;
    const QMetaEnum presets = meta.enumerator(meta.indexOfEnumerator("GradientPreset"));
    const int value = presets.keyToValue(DefaultTableGradientKey(settings).toLocal8Bit().constData());
    return QCPColorGradient(QCPColorGradient::GradientPreset(value));
}
