"""WAV helpers of tools/compare-engine.sh (standard library only).

  wav_compare.py variant IN OUT [--rate R] [--channels N]
      writes IN's 32-bit float samples (its first N channels) into OUT as a
      plain IEEE-float WAV file declared at R Hz;
  wav_compare.py compare A B
      prints "identical" when the two files hold the same format and the same
      sample bits, else where they part and the largest difference; exit
      status 0 when identical, 1 when not, 2 when a file cannot be read.
"""
import argparse
import struct
import sys
from array import array

FLOAT = 3
EXTENSIBLE = 0xFFFE


class WavError(Exception):
    pass


def read(path):
    """(format fields, raw data bytes) of a RIFF/WAVE file."""
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 12 or blob[0:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise WavError("%s is not a WAV file" % path)
    fmt = data = None
    pos = 12
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None or len(fmt) < 16:
        raise WavError("%s has no usable fmt and data chunks" % path)
    tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", fmt)
    if tag == EXTENSIBLE and len(fmt) >= 40:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    return {"tag": tag, "channels": channels, "rate": rate, "bits": bits, "fmt": fmt}, data


def floats(data):
    a = array("f")
    a.frombytes(data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a


def variant(args):
    info, data = read(args.input)
    if info["tag"] != FLOAT or info["bits"] != 32:
        raise WavError("%s does not hold 32-bit float samples" % args.input)
    channels = info["channels"]
    keep = args.channels or channels
    if not 1 <= keep <= channels:
        raise WavError("%s has %d channels, %d asked for" % (args.input, channels, keep))
    samples = floats(data)
    frames = len(samples) // channels
    out = array("f", (samples[i * channels + c] for i in range(frames) for c in range(keep)))
    if sys.byteorder != "little":
        out.byteswap()
    payload = out.tobytes()
    rate = args.rate or info["rate"]
    fmt = struct.pack("<HHIIHH", FLOAT, keep, rate, rate * keep * 4, keep * 4, 32)
    fact = struct.pack("<I", frames)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact
    riff += b"data" + struct.pack("<I", len(payload)) + payload
    with open(args.output, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)
    return 0


def compare(args):
    (ia, da), (ib, db) = read(args.a), read(args.b)
    if ia["fmt"] != ib["fmt"]:
        print("formats differ: %d ch at %d Hz against %d ch at %d Hz"
              % (ia["channels"], ia["rate"], ib["channels"], ib["rate"]))
        return 1
    if da == db:
        print("identical")
        return 0
    if len(da) != len(db):
        print("lengths differ: %d and %d bytes of samples" % (len(da), len(db)))
        return 1
    if ia["tag"] != FLOAT or ia["bits"] != 32:
        print("sample bytes differ")
        return 1
    xa, xb = floats(da), floats(db)
    channels = ia["channels"]
    worst, at, count = 0.0, 0, 0
    for i, (x, y) in enumerate(zip(xa, xb)):
        if x != y or struct.pack("<f", x) != struct.pack("<f", y):
            count += 1
            d = abs(x - y) if x == x and y == y else float("inf")
            if count == 1 or d > worst:
                worst, at = d, i
    print("differs: %d of %d samples, largest |difference| %.3g at frame %d channel %d"
          % (count, len(xa), worst, at // channels, at % channels))
    return 1


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    v = sub.add_parser("variant")
    v.add_argument("input")
    v.add_argument("output")
    v.add_argument("--rate", type=int, default=0)
    v.add_argument("--channels", type=int, default=0)
    c = sub.add_parser("compare")
    c.add_argument("a")
    c.add_argument("b")
    args = ap.parse_args()
    try:
        return variant(args) if args.command == "variant" else compare(args)
    except (OSError, WavError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
