#pragma once

#include <QByteArray>

class QWidget;

// The saved state of every splitter below widget, by object name, as one serialised map.
QByteArray mapToByteArray(QWidget *widget);
// Restores the splitters below widget named in the map; names without a splitter are skipped.
void mapFromByteArray(QWidget *widget, const QByteArray &data);
