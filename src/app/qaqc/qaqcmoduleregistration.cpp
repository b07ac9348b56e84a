#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqcmodulemaker.h"

#include <QApplication>

// Linked in, the scheme holder makes the QA/QC modules with its schemes, in a program with widgets
// (the modules draw plots for their forms and reports).
namespace qaqcmoduleregistration {

void makeModules(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge)
{
    const bool widgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    secondaryCheck = widgets ? new QAQCSecondaryCheck() : nullptr;
    concordiaAge = widgets ? new QAQCConcordiaAge() : nullptr;
}

void removeModules(QAQCSecondaryCheck *secondaryCheck, QAQCConcordiaAge *concordiaAge, bool later)
{
    for (QObject *module : {static_cast<QObject *>(secondaryCheck), static_cast<QObject *>(concordiaAge)}) {
        if (module && later)
            module->deleteLater();
        else
            delete module;
    }
}

struct Registration
{
    Registration() { QAQCModuleMaker::set(&makeModules, &removeModules); }
};

const Registration s_registration;

} // namespace qaqcmoduleregistration
