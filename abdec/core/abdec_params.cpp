// Parameter update: gains, orientation, beam geometry, filter designs and
// module settings; and the beam queries that describe the same beams.

#include <math.h>

#include "abdec/abdec_api.h"
#include "abdec/common/vz_math.h"
#include "abdec/core/abdec_geometry.h"

namespace {

// Designs one section; a design the bank refuses leaves the section off
// rather than keeping an older design the settings no longer describe.
void designSection(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int section, int type, float f,
                   float gaindB, float Q, float delayms) {
    vz_peq_design design = {type, f};
    vz_peq_shape shape = {gaindB, Q};
    if (vz_peq_update(bank, ch, buf, section, design, 0, shape, 0.0f, delayms) != 0) {
        vz_peq_design off = {VZ_PEQ_OFF, 0.0f};
        // The off section still carries the delay. A non-finite delay is replaced by 0, so the
        // fallback is not handed a value that may have caused the refusal.
        vz_peq_update(bank, ch, buf, section, off, 0, shape, 0.0f, isfinite(delayms) ? delayms : 0.0f);
    }
}

void designFilters(abdec_state* st, abdec_buffers* buf, const abdec_apiparams* p) {
    // The side channels are the inputs beyond the first two: one for three inputs, two for four.
    // Each gets its own state but the same pair of sections.
    for (int s = 0; s < st->nin - 2; ++s) {
        designSection(&st->sideeq, &st->sideeq_ch[s], &buf->sideeq[s], 0, VZ_PEQ_HP4, 100.0f, 0.0f, 1.0f, 0.0f);
        designSection(&st->sideeq, &st->sideeq_ch[s], &buf->sideeq[s], 1, VZ_PEQ_PEAKING, 100.0f, 6.0f, 1.0f, 0.0f);
    }
    const bool shelf = (st->flags & ABDEC_FLAG_REARSHELF) != 0;
    // Delay and shelf have separate flags. With the shelf flag clear the section is designed as
    // VZ_PEQ_OFF but still receives the delay.
    const float delay = (st->flags & ABDEC_FLAG_REARDELAY) ? p->reardelay : 0.0f;
    for (int s = 0; s < st->nrear; ++s)
        designSection(&st->rear, &st->rear_ch[s], &buf->rear[s], 0, shelf ? VZ_PEQ_HIGHSHELF1 : VZ_PEQ_OFF,
                      p->shelffreq, (float)p->shelfgain, 1.0f, delay);
    for (int s = 0; s < ABDEC_LFE_SLOTS; ++s)
        designSection(&st->lfe, &st->lfe_ch[s], &buf->lfe[s], 0, VZ_PEQ_LP2, 90.0f, 0.0f, 1.0f, 0.0f);
    // Designed on every update, even while abdec_audioprocess bypasses these sections because the
    // band filter flag is clear.
    for (int s = 0; s < st->nin; ++s) {
        designSection(&st->bandlimit, &st->bandlimit_ch[s], &buf->bandlimit[s], 0, VZ_PEQ_LP2, p->bhist.freq_high, 0.0f,
                      1.0f, 0.0f);
        designSection(&st->bandlimit, &st->bandlimit_ch[s], &buf->bandlimit[s], 1, VZ_PEQ_HP2, p->bhist.freq_low, 0.0f,
                      1.0f, 0.0f);
    }
}

// Computes each beam's final direction and pattern from its group. It reads st->rotation, so that
// must be set first, and its results feed steerRenderers and the re-encoder.
void updateBeams(abdec_state* st, const abdec_apiparams* p) {
    const abdec_layout& row = output_formats[st->row];
    for (int i = 0; i < row.nbeams; ++i) {
        const int role = row.role[i];
        const abdec_group g = abdec_group_of(role);
        float t, w, pattern;
        abdec_group_fields(p, g, &t, &w, &pattern, nullptr);
        const float theta = vz_deg2rad(abdec_beam_theta(g, row.azimuth[i], w));
        // With elevation 10 and a tilt of 30, a front beam ends at 40 degrees and a back beam at
        // 20.
        const float E = vz_deg2rad(abdec_group_is_back(g) ? t - p->elevation : t + p->elevation);
        const float x = cosf(theta + st->rotation) * cosf(E);
        const float y = sinf(theta + st->rotation) * cosf(E);
        const float z = sinf(E);
        // Going through a unit vector folds any angle back into range. A front beam at theta 0
        // tilted to 100 degrees has passed the zenith: x is negative, so it comes out as azimuth
        // 180, elevation 80.
        st->azimuth[i] = atan2f(y, x);
        st->elevations[i] = atan2f(z, sqrtf(x * x + y * y));
        // B-format channels have no group pattern, so X and Y get the figure of eight (0), while W
        // and Z get 1.
        if (g == ABDEC_GROUP_NONE)
            pattern = (role & VZ_BEAM_W) ? 1.0f : ((role & (VZ_BEAM_X | VZ_BEAM_Y)) ? 0.0f : 1.0f);
        st->pattern[i] = pattern;
    }
}

// The renderer's private copies: the loudspeaker beams at the negated
// (counter-clockwise) azimuth, and per beam a front cardioid with its exact
// opposite. The opposite direction pi - a_i may exceed pi; it goes in as it
// is, because the renderer's own clamp would mis-steer it.
void steerRenderers(abdec_state* st) {
    // Copies the whole renderer record before overwriting the steering, so the settings from
    // vz_b2a_update_cfg have to be in place by now.
    st->beams = st->b2a;
    for (int i = 0; i < st->nbeams; ++i) {
        st->beams.azimuth[i] = -st->azimuth[i];
        st->beams.elevation[i] = st->elevations[i];
        st->beams.pattern[i] = st->pattern[i];
        vz_b2a_state& pair = st->pairs[i];
        pair = st->b2a;
        pair.azimuth[0] = -st->azimuth[i];
        pair.elevation[0] = st->elevations[i];
        pair.pattern[0] = 0.5f;
        // For a beam at -90 degrees the front cardioid goes in at 90 and this one at 270, exactly
        // half a turn further.
        pair.azimuth[1] = VZ_PI_F - st->azimuth[i];
        pair.elevation[1] = -st->elevations[i];
        pair.pattern[1] = 0.5f;
    }
}

} // namespace

extern "C" {

// Zero of either sign, and NaN, give 0.
float fsgnf(float x) { return x < 0.0f ? -1.0f : (x > 0.0f ? 1.0f : 0.0f); }

// Rebuilds everything derived from the parameter record, and writes back into that record as well.
// The order matters: rotation precedes the beams, and both the beams and the renderer settings
// precede steerRenderers. The layout row and the input count in st must already be set. It returns
// 0 even when a module keeps its old setting.
int abdec_updateparams(abdec_state* st, abdec_buffers* buf, abdec_apiparams* p) {
    // 1, 2.
    st->flags = p->flags;
    st->ingain = vz_db2lin(p->ingain);
    st->outgain = vz_db2lin(p->outgain);
    st->rotation = vz_deg2rad(p->rotation);
    st->elevation = vz_deg2rad(p->elevation);

    // 3. M = Ry(pitch) Rz(yaw): yaw about the vertical axis first
    // (counter-clockwise seen from above), then pitch about the left-right axis.
    const float a = vz_deg2rad(p->micyaw), b = vz_deg2rad(p->micpitch);
    const float ca = cosf(a), sa = sinf(a), cb = cosf(b), sb = sinf(b);
    // Check of the signs: yaw 90 and pitch 0 give ca = 0, sa = 1, cb = 1, sb = 0, which sends (1,
    // 0, 0) to (0, 1, 0), from front to left.
    st->M[0][0] = ca * cb;
    st->M[0][1] = -sa * cb;
    st->M[0][2] = sb;
    st->M[1][0] = sa;
    st->M[1][1] = ca;
    st->M[1][2] = 0.0f;
    st->M[2][0] = -ca * sb;
    st->M[2][1] = sa * sb;
    st->M[2][2] = cb;

    // 4. Group gains (a mute arrives as -180 dB).
    st->gains[ABDEC_GAIN_FRONT] = vz_db2lin(p->lr_gain);
    st->gains[ABDEC_GAIN_SURROUND] = vz_db2lin(p->lsrs_gain);
    st->gains[ABDEC_GAIN_UPPERFRONT] = vz_db2lin(p->flufru_gain);
    st->gains[ABDEC_GAIN_UPPERSURROUND] = vz_db2lin(p->rlurru_gain);
    st->gains[ABDEC_GAIN_CENTRE] = vz_db2lin(p->c_gain);
    st->gains[ABDEC_GAIN_REAR] = vz_db2lin(p->rlsrrs_gain);
    st->gains[ABDEC_GAIN_LFE] = vz_db2lin(p->lfe_gain);

    // 5, 6.
    updateBeams(st, p);
    designFilters(st, buf, p);

    // 7. Module settings; each clamps its record in place.
    vz_a2b_update_cfg(&st->a2b, &p->a2b);
    vz_ms2b_update_cfg(&st->ms2b, &p->ms2b);
    vz_bhist_update_cfg(&st->bhist, &p->bhist);
    vz_b2a_update_cfg(&st->b2a, &p->b2a);
    // Must follow both updateBeams and the renderer update just above, because it combines the
    // results of the two.
    steerRenderers(st);
    vz_bf_update_cfg(&st->bf, &p->bf);
    // The caller's record now points into st, so these pointers are good only as long as st lives.
    p->hoa.azimuths = st->azimuth;
    p->hoa.elevations = st->elevations;
    // Cleared whatever the caller asked for, so the re-encoder runs without these two options.
    p->hoa.flags &= ~(VZ_HOA_ACN | VZ_HOA_SECOND_FACTORS);
    vz_hoa_update_cfg(&st->hoa, &p->hoa);
    vz_decorr_update_cfg(&st->decorr, &buf->decorr, &p->decorr);
    // A compressor setting the compressor refuses (threshold 0, a limit below
    // the threshold) keeps the previous one.
    vz_complim_update_cfg(&st->complim, &p->complim);
    st->compflags = p->compflags;
    return 0;
}

// Reports roles and display angles, one entry per beam of the row, so both arrays need room for
// nbeams entries. Group settings and elevation come from p but rotation from st, so the two agree
// only after abdec_updateparams has run with the same p.
void abdec_beamids(const abdec_state* st, const abdec_apiparams* p, vz_abdec_beamid* ids, vz_abdec_beamdir* dirs) {
    const abdec_layout& row = output_formats[st->row];
    for (int i = 0; i < row.nbeams; ++i) {
        const int role = row.role[i];
        ids[i].role = role;
        // Relies on the B-format role bits lying above all the loudspeaker bits.
        if (role >= VZ_BEAM_W) {
            dirs[i].azimuth = 0.0f;
            dirs[i].circleangle = 0.0f;
            continue;
        }
        const abdec_group g = abdec_group_of(role);
        float t, w;
        abdec_group_fields(p, g, &t, &w, nullptr, nullptr);
        const float theta = vz_deg2rad(abdec_beam_theta(g, row.azimuth[i], w)) + st->rotation;
        // The sine and cosine round trip wraps the sum: 135 plus a rotation of 90 is reported as
        // -135, not 225.
        dirs[i].azimuth = atan2f(sinf(theta), cosf(theta)) * 180.0f * VZ_INV_PI_F;
        // Angle on a vertical circle, measured from the front over the top. With elevation 10 and
        // tilt 30, a front beam reads 40 and a back beam 180 - 20 = 160.
        const float circle = vz_deg2rad(abdec_group_is_back(g) ? 180.0f - (t - p->elevation) : t + p->elevation);
        dirs[i].circleangle = atan2f(sinf(circle), cosf(circle)) * 180.0f * VZ_INV_PI_F;
    }
}

// Gives one point of each beam's polar curve, at the given angle off the beam's axis; the caller
// sweeps the angle to trace the outline. pts needs room for nbeams entries.
void abdec_beamresponses(const abdec_state* st, const abdec_apiparams* p, vz_abdec_beampoint* pts, float logrange,
                         float angle) {
    const abdec_layout& row = output_formats[st->row];
    const float phi = vz_deg2rad(angle);
    const float c = cosf(phi);
    for (int i = 0; i < row.nbeams; ++i) {
        const int role = row.role[i];
        const float pat = st->pattern[i];
        float rho;
        if ((st->flags & ABDEC_FLAG_BEAMFORMING) && role < VZ_BEAM_W)
            rho = fmaxf(0.0f, (1.0f + c) * 0.5f - pat * (1.0f - c) * 0.5f);
        else
            rho = fabsf((1.0f - pat) * c + pat);
        const abdec_group g = abdec_group_of(role);
        float w;
        abdec_group_fields(p, g, nullptr, &w, nullptr, nullptr);
        const float theta = vz_deg2rad(abdec_beam_theta(g, row.azimuth[i], w));
        float x = rho * cosf(theta + phi + st->rotation);
        float y = rho * sinf(theta + phi + st->rotation);
        if (logrange > 0.0f) {
            // The small constant keeps R at 1e-5 or more, so a null causes neither a logarithm of
            // zero nor a division by zero.
            const float R = sqrtf(x * x + y * y + 1e-10f);
            const float span = 50.0f * fminf(logrange, 1.0f);
            const float level = fmaxf(20.0f * log10f(R), -span);
            // Maps -span..0 dB to radius 0..1. With logrange 1 the span is 50 dB, so R = 0.1 is
            // -20 dB and lands at radius 0.6.
            const float scale = (fminf(level, 0.0f) + span) / span;
            x = fminf(fmaxf(x / R * scale, -1.0f), 1.0f);
            y = fminf(fmaxf(y / R * scale, -1.0f), 1.0f);
        }
        const float k = (role & VZ_BEAM_W) ? 0.7071f : ((role & VZ_BEAM_Z) ? 0.25f : 1.0f);
        pts[i].x = x * k;
        pts[i].y = y * k;
        pts[i].z = 0.0f;
    }
}

} // extern "C"
