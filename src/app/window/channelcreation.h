#pragma once

#include "channels/timeseriesdata.h"

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class DataManager;
class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

// The Create menu's channel entry: a dialog that makes a channel from an expression over the session's
// channels, and keeps the last expressions in "CalculatorHistory".
class ChannelCreation
{
    Q_DECLARE_TR_FUNCTIONS(ChannelCreation)

public:
    // Most entries the history keeps.
    static constexpr int HistoryLength = 15;

    // window parents the dialog and its message boxes.
    explicit ChannelCreation(QWidget *window) : m_window(window) {}

    // Runs the dialog modally; returns once it is closed.
    void open();

    // The calculator's variables: a copy of every channel's data under its name without the characters
    // other than ASCII letters and digits; of two channels with one variable name the later one in the
    // store's order wins.
    static QMap<QString, QVariant> variables(const DataManager &data);
    // The history with entry at its front, no other entry of the same expression, at most HistoryLength.
    static QVariantList withEntry(QVariantList history, const QVariantMap &entry);

private:
    // OK: asks before a channel of the same name is replaced, evaluates, registers the channel on the
    // index time, closes the dialog and records the expression; what fails is shown and keeps the dialog.
    void accept(QDialog *dialog, QLineEdit *nameEdit, QComboBox *kindBox, QComboBox *expressionBox);
    // Registers values as the channel name of kind on the index time, in place of the channels of that
    // name of every kind.
    static void registerChannel(DataManager &data, const QString &name, TimeSeriesData::TimeSeriesType kind,
                                arma::vec values);

    QWidget *m_window;
};
