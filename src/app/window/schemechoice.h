#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class QAction;
class QMenu;

// Which built-in schemes a run starts, and each scheme's primary material, from the Process menu.
// A scheme whose input channels are missing is unticked and disabled, its entry saying what it
// needs; the stored choice is kept for when the channels are there.
class SchemeChoice
{
    Q_DECLARE_TR_FUNCTIONS(SchemeChoice)

public:
    struct Plan
    {
        bool traceElements = false;
        bool uPb = false;
        // Why a chosen scheme is left out; empty when it runs or was not chosen.
        QString traceElementsSkipped;
        QString uPbSkipped;
    };

    // The entries are the Process menu's; the primary-material submenus are added to menu.
    SchemeChoice(QMenu *menu, QAction *traceElements, QAction *uPb);

    // The entries follow the channels of the session and the stored choices.
    void refresh();
    Plan plan();

    // What a scheme lacks to run, empty when nothing.
    static QString missingTraceElementsInputs();
    static QString missingUPbInputs();

private:
    void fillPrimaryMenus();

    QAction *m_traceElements;
    QAction *m_uPb;
    QMenu *m_tePrimary;
    QMenu *m_uPbPrimary;
};
