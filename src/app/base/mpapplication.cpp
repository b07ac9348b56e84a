#include "base/mpapplication.h"

#include "base/iconfont.h"
#include "base/logger.h"
#include "session/sessionmanager.h"

#include <QMetaEnum>
#include <QUndoStack>

#include <exception>

namespace {

QByteArray eventTypeName(QEvent::Type type)
{
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QByteArray(key) : QByteArray::number(int(type));
}

} // namespace

MPApplication::MPApplication(int &argc, char **argv) : QApplication(argc, argv) {}

MPApplication::~MPApplication() = default;

bool MPApplication::event(QEvent *event)
{
    return QApplication::event(event);
}

bool MPApplication::notify(QObject *receiver, QEvent *event)
{
    // Taken before the call: the handler may delete the receiver.
    const char *receiverClass = receiver ? receiver->metaObject()->className() : "null";
    const QEvent::Type type = event ? event->type() : QEvent::None;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Logger()->critical("Uncaught exception: {} (receiver {}, event {})", e.what(), receiverClass,
                           eventTypeName(type).constData());
        return false;
    }
}

fa::IconFont *Awesome()
{
    static fa::IconFont font;
    if (!font.property("Initialized").toBool()) {
        font.initFontAwesome();
        font.setProperty("Initialized", true);
    }
    return &font;
}

namespace mpapplication {

// The program's one undo stack lives until the process ends, after the windows' plots and the
// application it would have them redraw in: its last clear() tells nobody.
class ProgramUndoStack : public QUndoStack
{
public:
    using QUndoStack::QUndoStack;
    ~ProgramUndoStack() override { blockSignals(true); }
};

} // namespace mpapplication

QUndoStack *undoStack()
{
    static mpapplication::ProgramUndoStack stack(&Session());
    // Commands hold objects of the session they were made in: a new or imported session drops them.
    static const bool cleared = [] {
        QObject::connect(&Session(), &SessionManager::beginSessionReset, &stack, &QUndoStack::clear);
        QObject::connect(&Session(), &SessionManager::beginSessionImport, &stack, &QUndoStack::clear);
        return true;
    }();
    Q_UNUSED(cleared)
    return &stack;
}
