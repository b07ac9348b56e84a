#include "qaqcmodulemaker.h"

namespace qaqcmodulemaker {

QAQCModuleMaker::Maker s_maker = nullptr;

} // namespace qaqcmodulemaker

void QAQCModuleMaker::set(Maker maker)
{
    qaqcmodulemaker::s_maker = maker;
}

void QAQCModuleMaker::make(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge)
{
    if (qaqcmodulemaker::s_maker)
        qaqcmodulemaker::s_maker(secondaryCheck, concordiaAge);
}
