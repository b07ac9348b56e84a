#pragma once

#include <QSharedPointer>
#include <QUndoCommand>

class Selection;

// A selection's start and end changed (by a drag in the plot); undo puts back the earlier span.
class SelectionSpanCommand : public QUndoCommand
{
public:
    SelectionSpanCommand(QSharedPointer<Selection> selection, double oldStart, double oldEnd, double newStart,
                         double newEnd, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void apply(double start, double end);

    QSharedPointer<Selection> m_selection;
    double m_oldStart;
    double m_oldEnd;
    double m_newStart;
    double m_newEnd;
};
