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

#include "abdec/vz_abdec_records.h"
#include "abdec/vz_circbuf.h"

#endif /* VZ_ABDEC_QUON_H */
