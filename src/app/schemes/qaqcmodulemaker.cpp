/*
 * Keeps a pair of function pointers through which QA/QC modules are made and deleted, so callers
 * here need only forward declarations. Until set() has run, both make() and remove() do nothing.
 */
#include "qaqcmodulemaker.h"

namespace qaqcmodulemaker {

// Constant initialisation puts the nulls in before dynamic initialisers run, so a set() called
// from one is not overwritten.
QAQCModuleMaker::Maker s_maker = nullptr;
QAQCModuleMaker::Remover s_remover = nullptr;

} // namespace qaqcmodulemaker

void QAQCModuleMaker::set(Maker maker, Remover remover)
{
    qaqcmodulemaker::s_maker = maker;
    qaqcmodulemaker::s_remover = remover;
}

void QAQCModuleMaker::make(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge)
{
    if (qaqcmodulemaker::s_maker)
        qaqcmodulemaker::s_maker(secondaryCheck, concordiaAge);
}

void QAQCModuleMaker::remove(QAQCSecondaryCheck *secondaryCheck, QAQCConcordiaAge *concordiaAge, bool later)
{
    // Without a remover nothing was made.
    if (qaqcmodulemaker::s_remover)
        qaqcmodulemaker::s_remover(secondaryCheck, concordiaAge, later);
}
