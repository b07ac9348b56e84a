/*
 * Exits with 0 if a zero-filled MireloArray of three holds three elements.
 */
#include "mireloarray.h"

int main()
{
    MireloArray v(3, arma::fill::zeros);
    return static_cast<int>(v.n_elem) - 3;
}
