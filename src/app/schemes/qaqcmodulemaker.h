#pragma once

class QAQCConcordiaAge;
class QAQCSecondaryCheck;

// The maker of the QA/QC modules the scheme holder keeps with its schemes, set by the library of the
// modules when it is linked in; without one (a program without widgets) the holder has no modules.
namespace QAQCModuleMaker {

using Maker = void (*)(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge);

void set(Maker maker);
// Sets both modules (null ones where they cannot be made); leaves them as they are without a maker.
void make(QAQCSecondaryCheck *&secondaryCheck, QAQCConcordiaAge *&concordiaAge);

} // namespace QAQCModuleMaker
