/*
 * Packs the states of all splitters below a widget into one byte array and puts them back. The
 * object name is the only link between a stored state and its splitter, so names should be unique
 * below the widget and stay the same between program runs.
 */
#include "base/splitterstate.h"

#include <QDataStream>
#include <QMap>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

QByteArray mapToByteArray(QWidget *widget)
{
    QMap<QString, QVariant> states;
    for (const QSplitter *splitter : widget->findChildren<QSplitter *>())
        states.insert(splitter->objectName(), splitter->saveState());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << states;
    return data;
}

void mapFromByteArray(QWidget *widget, const QByteArray &data)
{
    QMap<QString, QVariant> states;
    QDataStream in(data);
    in >> states;
    // Empty or truncated data fails to read, and the splitters then keep their present layout.
    if (in.status() != QDataStream::Ok)
        return;
    const QList<QSplitter *> splitters = widget->findChildren<QSplitter *>();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        for (QSplitter *splitter : splitters) {
            if (splitter->objectName() == it.key()) {
                splitter->restoreState(it.value().toByteArray());
                break;
            }
        }
    }
}
