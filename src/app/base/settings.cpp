/*
 * Hands out the settings object that belongs to the calling thread, after making sure that the
 * enum types stored in it are registered. The GUI thread shares one static object, and each other
 * thread creates its own on first use. Callers should fetch the pointer in the thread that uses
 * it.
 */
#include "base/settings.h"

#include "base/mireloplenar.h"
#include "splines/interpolator.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QMetaType>
#include <QThread>

#include <memory>

namespace {

// Writes a fixed 32-bit number; loadInterpolatorType must read the same width, or stored values no
// longer load.
void saveInterpolatorType(QDataStream &stream, const void *value)
{
    stream << qint32(*static_cast<const Interpolator::InterpolatorType *>(value));
}

void loadInterpolatorType(QDataStream &stream, void *value)
{
    qint32 number = 0;
    stream >> number;
    *static_cast<Interpolator::InterpolatorType *>(value) = Interpolator::InterpolatorType(number);
}

// The alignment mode by name, and the spline kind as a 32-bit integer in stored variants.
void registerSettingTypes()
{
    static const int alignmentType =
        qRegisterMetaType<MireloPlenar::LiveDataAlignmentMode>("MireloPlenar::LiveDataAlignmentMode");
    Q_UNUSED(alignmentType)
    QMetaType::registerStreamOperators(qMetaTypeId<Interpolator::InterpolatorType>(), saveInterpolatorType,
                                       loadInterpolatorType);
}

// Before the application object exists only the main thread runs.
bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

QSettings *Settings::instance()
{
    registerSettingTypes();
    if (onGuiThread()) {
        // The default constructor takes the organisation and application names set at that moment,
        // so they must be set before the first call.
        static QSettings settings;
        return &settings;
    }
    // The object is destroyed when its thread ends, so the pointer must not outlive the thread.
    thread_local std::unique_ptr<QSettings> local;
    if (!local)
        local = std::make_unique<QSettings>();
    return local.get();
}
