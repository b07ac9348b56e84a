#pragma once

#include <QCoreApplication>

class QWidget;

// Before a run: each group whose name stands for a loaded material it is not named after ("NIST610"
// for G_NIST610) is offered that material in a question; a declined offer is not made again.
class MaterialOffer
{
    Q_DECLARE_TR_FUNCTIONS(MaterialOffer)

public:
    // The number of groups that took their material.
    static int offer(QWidget *parent);
};
