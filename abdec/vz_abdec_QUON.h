/*
 * Public interface of the signal engine.
 *
 * The engine turns four channels of first-order ambisonic input (tetrahedral
 * capsules, or B-format in FuMa or AmbiX) into B-format or loudspeaker beams,
 * hop by hop in the short-time Fourier domain. Callers talk to it through the
 * plain records of vz_abdec_records.h; the circular buffers that adapt host
 * block lengths to whole hops are in vz_circbuf.h.
 */
#ifndef VZ_ABDEC_QUON_H
#define VZ_ABDEC_QUON_H

#include "abdec/common/vz_circbuf.h"
#include "abdec/vz_abdec_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * An engine instance: fixed to the samplerate, blocksize, histres, informat
 * and outformat it was created with. Opaque; created by vz_abdec_init and
 * destroyed by vz_abdec_done. Every function below treats a null instance as
 * an empty request (writes nothing, returns 0). Calls on one instance must be
 * serialised by the caller; instances are independent and the engine holds no
 * global state and no locks.
 *
 * Audio is 32-bit float, planar (arrays of channel pointers), full scale 1.0;
 * every output sample leaves clipped to -1..1.
 */
typedef struct vz_abdec_handle vz_abdec_handle;

/*
 * Creates an instance for `setup` and applies `config` (clamped in place).
 * On success stores the instance through `handle`, fills the "out" fields of
 * `setup` and returns 0. On failure stores null through `handle`, leaves
 * nothing allocated and returns a code: -7 for a sample rate outside
 * 11025..192000 Hz (NaN included), -8 for an outformat outside 0..11, -3 for
 * a null record, a blocksize below 1 or an unsupported histres, -1/-2 or the
 * circular buffers' 22/12 for resources.
 */
int vz_abdec_init(vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config);

/* Clamps `config` in place and applies it from the next hop on. Returns 0. */
int vz_abdec_updateconfig(vz_abdec_handle* handle, vz_abdec_config* config);

/* Destroys the instance and all its memory. */
void vz_abdec_done(vz_abdec_handle* handle);

/* Clears the signal history and module states; what waits in the circular
 * buffers stays. Returns 0. */
int vz_abdec_audioreset(vz_abdec_handle* handle);

/* Copies the direction analysis, scaled to 0..1. Returns 0. */
int vz_abdec_getdiagnostics(vz_abdec_handle* handle, vz_abdec_diagnostics* diagnostics);

/* Role and direction of every beam, from the last configuration update; the
 * setup and config arguments are accepted and ignored. Returns nbeams. */
int vz_abdec_beamids(vz_abdec_handle* handle, const vz_abdec_setup* setup, const vz_abdec_config* config,
                     vz_abdec_beamid* ids, vz_abdec_beamdir* dirs);

/* One point of every beam's polar curve at `angle` degrees from its axis;
 * logrange <= 0 gives linear radii, above 0 logarithmic ones over
 * 50 x min(logrange, 1) dB. Returns nbeams. */
int vz_abdec_beamresponses(vz_abdec_handle* handle, const vz_abdec_setup* setup, const vz_abdec_config* config,
                           vz_abdec_beampoint* points, float logrange, float angle);

/* Processes n samples of nin input channels into nout output channels, with
 * `latency` samples of delay. `in` and `out` may be the same arrays (then
 * holding max(nin, nout) channels). Any n >= 0 is accepted: blocks longer
 * than blocksize are processed in pieces. */
void vz_abdec_process_var(vz_abdec_handle* handle, int n, float** in, float** out);

/* Processes exactly one hop (framesize samples) directly, without the
 * circular buffers: one hop of latency. */
void vz_abdec_process(vz_abdec_handle* handle, float** in, float** out);

#ifdef __cplusplus
}
#endif

#endif /* VZ_ABDEC_QUON_H */
