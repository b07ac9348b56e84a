#pragma once

class QAQCConcordiaAge;
class QAQCSecondaryCheck;

// The maker of the QA/QC modules the scheme holder keeps with its schemes, set by the library of the
// modules when it is linked in; without one (a program without widgets) the holder has no modules.
// The modules are deleted by their library too: the holder's code never needs their types.
namespace QAQCModuleMaker {

using Maker = void (*)(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge);
using Remover = void (*)(QAQCSecondaryCheck *secondaryCheck, QAQCConcordiaAge *concordiaAge, bool later);

void set(Maker maker, Remover remover);
// Sets both modules (null ones where they cannot be made); leaves them as they are without a maker.
void make(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge);
// Deletes the modules that are not null, at once or (later) at the next event loop.
void remove(QAQCSecondaryCheck *secondaryCheck, QAQCConcordiaAge *concordiaAge, bool later);

} // namespace QAQCModuleMaker
