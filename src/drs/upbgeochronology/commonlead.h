#pragma once

// Common-lead corrections of one set of final ratios: the 204Pb method and the 207Pb method, with the
// common-lead composition of the two-stage model of Stacey and Kramers (1975) at the 206Pb/238U age of
// the corrected ratio (iterated) or one the user gives.
namespace upb {

struct DecayConstants
{
    double l238 = 1.55125e-10;
    double l235 = 9.8485e-10;
    double l232 = 4.9475e-11;
    double u238u235 = 137.818;
};

// Common-lead isotope ratios per 204Pb.
struct LeadComposition
{
    double r64 = 0.0;
    double r74 = 0.0;
    double r84 = 0.0;
};

// The two-stage model's composition at t years (the first stage above 3.70 Ga).
LeadComposition staceyKramers(double t, const DecayConstants &k);

struct CommonLeadInput
{
    double r68 = 0.0; // final 206Pb/238U
    double r75 = 0.0; // final 207Pb/235U
    double r76 = 0.0; // final 207Pb/206Pb
    double r46 = 0.0; // measured 204Pb/206Pb (204Hg removed), for the 204Pb method
};

struct CommonLeadOutput
{
    double f206 = 0.0; // fraction of the 206Pb that is common
    double r68 = 0.0;
    double r75 = 0.0;
    double r76 = 0.0;
    // The 207Pb method's line meets concordia nowhere in (0, 4.6 Ga]: every figure is NaN.
    bool missesConcordia = false;
};

class CommonLeadCorrection
{
public:
    enum Method { Pb204 = 0, Pb207 = 1 };

    // A composition with r64 > 0 is used as given; otherwise the model's composition at the age.
    CommonLeadCorrection(Method method, const DecayConstants &constants, const LeadComposition &fixed = {});

    CommonLeadOutput operator()(const CommonLeadInput &in) const;

private:
    CommonLeadOutput pb204(const CommonLeadInput &in, double t) const;
    CommonLeadOutput pb207(const CommonLeadInput &in, double t0) const;
    LeadComposition compositionAt(double t) const;
    double ageOf68(double r68) const;

    Method m_method;
    DecayConstants m_k;
    LeadComposition m_fixed;
};

} // namespace upb
