// Polynomial roots as the eigenvalues of the companion matrix: radix-2
// balancing, then the shifted QR iteration for real upper Hessenberg
// matrices (double-shift Francis steps with exceptional shifts), all in
// double precision on a fixed 9 x 9 work matrix.
#include "abdec/common/iir/vz_iir.h"

#include <math.h>
#include <stdio.h>

namespace {

const int kMax = VZ_IIR_ORDER_MAX;
// Iterations on one eigenvalue after which the message is printed, and after
// which the iteration gives up (a NaN or infinite matrix never converges).
const int kWarnIterations = 30;
const int kMaxIterations = 60;

typedef double Matrix[kMax][kMax];

double sign_of(double magnitude, double s) { return s >= 0.0 ? fabs(magnitude) : -fabs(magnitude); }

// Scales rows and columns by powers of 2 until no row/column pair changes its
// norm by more than the factor 0.95 (a diagonal similarity: the eigenvalues
// and the Hessenberg shape stay, the rounding of the QR steps improves).
void balance(Matrix a, int n) {
    const double radix = 2.0, sqrdx = radix * radix;
    bool done = false;
    while (!done) {
        done = true;
        for (int i = 0; i < n; ++i) {
            double r = 0.0, c = 0.0;
            for (int j = 0; j < n; ++j)
                if (j != i) {
                    c += fabs(a[j][i]);
                    r += fabs(a[i][j]);
                }
            // A non-finite norm has no scale to improve (and would never stop
            // doubling).
            if (c == 0.0 || r == 0.0 || !isfinite(c) || !isfinite(r)) continue;
            double g = r / radix, f = 1.0;
            const double s = c + r;
            while (c < g) {
                f *= radix;
                c *= sqrdx;
            }
            g = r * radix;
            while (c > g) {
                f /= radix;
                c /= sqrdx;
            }
            if ((c + r) / f < 0.95 * s) {
                done = false;
                g = 1.0 / f;
                for (int j = 0; j < n; ++j) a[i][j] *= g;
                for (int j = 0; j < n; ++j) a[j][i] *= f;
            }
        }
    }
}

// Eigenvalues of the upper Hessenberg matrix a (destroyed) into wr, wi.
// Returns 0, or 1 when it gave up (the unresolved eigenvalues are then NaN).
int hessenberg_qr(Matrix a, int n, double* wr, double* wi) {
    double anorm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = (i > 0 ? i - 1 : 0); j < n; ++j) anorm += fabs(a[i][j]);
    bool warned = false;
    int nn = n - 1;
    double t = 0.0;
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
    while (nn >= 0) {
        int its = 0, l;
        do {
            // Look for a negligible subdiagonal element that splits the matrix.
            for (l = nn; l >= 1; --l) {
                s = fabs(a[l - 1][l - 1]) + fabs(a[l][l]);
                if (s == 0.0) s = anorm;
                if (fabs(a[l][l - 1]) + s == s) {
                    a[l][l - 1] = 0.0;
                    break;
                }
            }
            x = a[nn][nn];
            if (l == nn) { // one root found
                wr[nn] = x + t;
                wi[nn--] = 0.0;
            } else {
                y = a[nn - 1][nn - 1];
                w = a[nn][nn - 1] * a[nn - 1][nn];
                if (l == nn - 1) { // two roots found
                    p = 0.5 * (y - x);
                    q = p * p + w;
                    z = sqrt(fabs(q));
                    x += t;
                    if (q >= 0.0) { // a real pair
                        z = p + sign_of(z, p);
                        wr[nn - 1] = wr[nn] = x + z;
                        if (z != 0.0) wr[nn] = x - w / z;
                        wi[nn - 1] = wi[nn] = 0.0;
                    } else { // a complex pair
                        wr[nn - 1] = wr[nn] = x + p;
                        wi[nn] = z;
                        wi[nn - 1] = -z;
                    }
                    nn -= 2;
                } else { // no root found yet: one more QR step
                    if (its == kWarnIterations && !warned) {
                        fprintf(stderr, "Too many iterations in vz_iir_rootpolynomial\n");
                        warned = true;
                    }
                    if (its == kMaxIterations) {
                        for (int i = 0; i <= nn; ++i) wr[i] = wi[i] = NAN;
                        return 1;
                    }
                    if (its == 10 || its == 20) { // exceptional shift
                        t += x;
                        for (int i = 0; i <= nn; ++i) a[i][i] -= x;
                        s = fabs(a[nn][nn - 1]) + fabs(a[nn - 1][nn - 2]);
                        y = x = 0.75 * s;
                        w = -0.4375 * s * s;
                    }
                    ++its;
                    // Form the shift and look for two consecutive small
                    // subdiagonal elements.
                    int m;
                    for (m = nn - 2; m >= l; --m) {
                        z = a[m][m];
                        r = x - z;
                        s = y - z;
                        p = (r * s - w) / a[m + 1][m] + a[m][m + 1];
                        q = a[m + 1][m + 1] - z - r - s;
                        r = a[m + 2][m + 1];
                        s = fabs(p) + fabs(q) + fabs(r);
                        p /= s;
                        q /= s;
                        r /= s;
                        if (m == l) break;
                        const double u = fabs(a[m][m - 1]) * (fabs(q) + fabs(r));
                        const double v = fabs(p) * (fabs(a[m - 1][m - 1]) + fabs(z) + fabs(a[m + 1][m + 1]));
                        if (u + v == v) break;
                    }
                    for (int i = m + 2; i <= nn; ++i) {
                        a[i][i - 2] = 0.0;
                        if (i != m + 2) a[i][i - 3] = 0.0;
                    }
                    // Double-shift QR step on rows l..nn and columns m..nn.
                    for (int k = m; k <= nn - 1; ++k) {
                        if (k != m) {
                            p = a[k][k - 1];
                            q = a[k + 1][k - 1];
                            r = 0.0;
                            if (k != nn - 1) r = a[k + 2][k - 1];
                            if ((x = fabs(p) + fabs(q) + fabs(r)) != 0.0) {
                                p /= x;
                                q /= x;
                                r /= x;
                            }
                        }
                        if ((s = sign_of(sqrt(p * p + q * q + r * r), p)) != 0.0) {
                            if (k == m) {
                                if (l != m) a[k][k - 1] = -a[k][k - 1];
                            } else {
                                a[k][k - 1] = -s * x;
                            }
                            p += s;
                            x = p / s;
                            y = q / s;
                            z = r / s;
                            q /= p;
                            r /= p;
                            for (int j = k; j <= nn; ++j) {
                                p = a[k][j] + q * a[k + 1][j];
                                if (k != nn - 1) {
                                    p += r * a[k + 2][j];
                                    a[k + 2][j] -= p * z;
                                }
                                a[k + 1][j] -= p * y;
                                a[k][j] -= p * x;
                            }
                            const int mmin = nn < k + 3 ? nn : k + 3;
                            for (int i = l; i <= mmin; ++i) {
                                p = x * a[i][k] + y * a[i][k + 1];
                                if (k != nn - 1) {
                                    p += z * a[i][k + 2];
                                    a[i][k + 2] -= p * r;
                                }
                                a[i][k + 1] -= p * q;
                                a[i][k] -= p;
                            }
                        }
                    }
                }
            }
        } while (l < nn - 1);
    }
    return 0;
}

} // namespace

extern "C" void vz_iir_rootpolynomial(const double* coef, int N, double* re, double* im) {
    if (N < 1 || N > kMax) return;
    Matrix a = {};
    const double lead = coef[N];
    // First row -coef[N-1-j]/coef[N], ones below the diagonal; a zero leading
    // coefficient leaves the first row zero.
    for (int j = 0; j < N; ++j) a[0][j] = (lead != 0.0) ? -coef[N - 1 - j] / lead : 0.0;
    for (int i = 1; i < N; ++i) a[i][i - 1] = 1.0;
    double wr[kMax], wi[kMax];
    // Non-finite coefficients (or a first row that overflows) have no roots
    // to converge to; the iteration would also stop on them at once, as an
    // infinite entry makes every subdiagonal look negligible. Report them
    // as the iteration reports a root that does not converge.
    bool finite = true;
    for (int k = 0; k <= N; ++k) finite = finite && isfinite(coef[k]);
    for (int j = 0; j < N; ++j) finite = finite && isfinite(a[0][j]);
    if (!finite) {
        fprintf(stderr, "Too many iterations in vz_iir_rootpolynomial\n");
        for (int i = 0; i < N; ++i) re[i] = im[i] = NAN;
        return;
    }
    balance(a, N);
    hessenberg_qr(a, N, wr, wi);
    // Real roots by ascending magnitude (stable), then the complex ones in
    // the order found, which keeps each conjugate pair adjacent.
    int out = 0;
    for (int i = 0; i < N; ++i) {
        if (wi[i] != 0.0) continue;
        int at = out++;
        while (at > 0 && fabs(re[at - 1]) > fabs(wr[i])) {
            re[at] = re[at - 1];
            im[at] = im[at - 1];
            --at;
        }
        re[at] = wr[i];
        im[at] = 0.0;
    }
    for (int i = 0; i < N; ++i) {
        if (wi[i] == 0.0) continue;
        re[out] = wr[i];
        im[out] = wi[i];
        ++out;
    }
}
